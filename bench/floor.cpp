// The bare Qt floor: one empty 121x241 window, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setGeometry(668, 30, 121, 241);
    window.show();
    return app.exec();
}

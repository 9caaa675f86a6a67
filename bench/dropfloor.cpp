// SPDX-License-Identifier: MIT
// The floor for a drop: a bare Qt window where Kestrova's toolbar is that takes any drop of
// files and starts a program, with no other work.
//   bench_drop_floor PROGRAM
#include "toolbar/ToolbarWindowData.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <spawn.h>

extern char **environ;

namespace {

class DropTarget : public QWidget
{
public:
    explicit DropTarget(char *program) : m_program(program) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        event->acceptProposedAction();
        char *argv[] = {m_program, nullptr};
        pid_t pid;
        posix_spawn(&pid, m_program, nullptr, nullptr, argv, environ);
    }

private:
    char *m_program;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    DropTarget window(argv[1]);
    constexpr ToolbarWindowData::Place place = ToolbarWindowData::place;
    window.setGeometry(place.x, place.y, place.width, place.height);
    window.show();
    return app.exec();
}

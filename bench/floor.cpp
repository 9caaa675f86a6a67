// SPDX-License-Identifier: MIT
// The bare Qt floor: one empty 121x241 window, nothing else. Built a second time with
// BENCH_FLOOR_CONTROLS as the floor for any window of Kestrova's kind: the same window with
// six plain child widgets and six ">>" push buttons where Kestrova has them, and no other work.
#include "toolbar/ToolbarWindowData.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    constexpr ToolbarWindowData::Place place = ToolbarWindowData::place;
    window.setGeometry(place.x, place.y, place.width, place.height);
#ifdef BENCH_FLOOR_CONTROLS
    for (int slot = 0; slot < 6; ++slot)
        (new QWidget(&window))->setGeometry(0, 40 * slot, 121, 41);
    for (int slot = 0; slot < 6; ++slot)
        (new QPushButton(QStringLiteral(">>"), &window))->setGeometry(96, 40 * slot + 24, 25, 17);
#endif
    window.show();
    return app.exec();
}

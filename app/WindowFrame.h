#pragma once

#include <QRect>

class QWidget;

// The two frames a Kestrova window can have, placed by its client area.
class WindowFrame
{
public:
    // Thin caption with a close box only, not resizable, no taskbar button.
    static void makeFixedToolWindow(QWidget *window, const QRect &clientArea);
    // The desktop's standard frame with minimise, maximise and close.
    static void makeSizableWindow(QWidget *window, const QRect &clientArea);
};

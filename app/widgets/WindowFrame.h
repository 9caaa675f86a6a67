// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

class Desktop;
class QWidget;

// The two frames a Kestrova window can have, placed by its client area.
class WindowFrame
{
public:
    // Thin caption with a close box only, not resizable, no taskbar button where the desktop
    // keeps it off.
    static void makeFixedToolWindow(QWidget *window, const QRect &clientArea, Desktop &desktop);
    // The desktop's standard frame with minimise, maximise and close.
    static void makeSizableWindow(QWidget *window, const QRect &clientArea);

    // A window shown again opens where it was when it was hidden, whatever the window
    // manager did to it while it was withdrawn.
    static void keepPlaceWhileHidden(QWidget *window);
    // Shows a window the user asked for and makes it the active one: window managers do not
    // focus a tool window when it is mapped.
    static void showActive(QWidget *window);
};

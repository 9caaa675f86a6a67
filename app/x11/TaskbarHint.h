// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Qt::Tool does not keep a window out of the taskbar on X11; the window manager reads
// _NET_WM_STATE_SKIP_TASKBAR, which Qt merges into the state it sets at each mapping.
class TaskbarHint
{
public:
    // Sets the hint on an unmapped window; does nothing off X11.
    static void skipTaskbar(QWidget *window);
};

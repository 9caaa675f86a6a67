// SPDX-License-Identifier: MIT
#include "app/x11/TaskbarHint.h"

#include "app/x11/X11Atoms.h"

#include <QGuiApplication>
#include <QWidget>

void TaskbarHint::skipTaskbar(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers for X11 but has no connection.
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // The window is unmapped here; Qt adds the states it manages itself when it maps it.
    const X11Atoms atoms = X11Atoms::intern(connection);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), atoms.wmState, XCB_ATOM_ATOM,
                        32, 1, &atoms.wmStateSkipTaskbar);
    xcb_flush(connection);
}

#include "app/WindowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Qt::Tool does not keep a window out of the taskbar on X11; the window manager reads
// _NET_WM_STATE_SKIP_TASKBAR, which Qt merges into the state it sets at each mapping.
void skipTaskbar(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers for X11 but has no connection.
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // The window is unmapped here; Qt adds the states it manages itself when it maps it.
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()),
                        internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
    xcb_flush(connection);
}

// Sets the state again before every mapping: window managers drop it when a window is withdrawn.
class SkipTaskbarOnShow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous())
            skipTaskbar(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void WindowFrame::makeFixedToolWindow(QWidget *window, const QRect &clientArea)
{
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setGeometry(clientArea);
    window->setFixedSize(clientArea.size());
    window->installEventFilter(new SkipTaskbarOnShow(window));
}

void WindowFrame::makeSizableWindow(QWidget *window, const QRect &clientArea)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint);
    window->setGeometry(clientArea);
}

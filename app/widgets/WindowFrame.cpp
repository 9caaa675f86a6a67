// SPDX-License-Identifier: MIT
#include "app/widgets/WindowFrame.h"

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

// Some window managers (metacity) put a withdrawn window's client where its frame was, and Qt
// takes that as the window's new place and hands it back as a user-specified place at the
// next mapping: each hide and show would move the window up by its title bar.
class PlaceWhileHidden : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->spontaneous())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Hide && window->windowState() == Qt::WindowNoState)
            m_place = window->geometry();
        else if (event->type() == QEvent::Show && m_place.isValid())
            window->setGeometry(m_place); // before Qt maps the window
        return false;
    }

private:
    QRect m_place;
};

} // namespace

void WindowFrame::makeFixedToolWindow(QWidget *window, const QRect &clientArea)
{
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setGeometry(clientArea);
    window->setFixedSize(clientArea.size());
    window->installEventFilter(new SkipTaskbarOnShow(window));
    keepPlaceWhileHidden(window);
}

void WindowFrame::makeSizableWindow(QWidget *window, const QRect &clientArea)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint);
    window->setGeometry(clientArea);
    keepPlaceWhileHidden(window);
}

void WindowFrame::keepPlaceWhileHidden(QWidget *window)
{
    window->installEventFilter(new PlaceWhileHidden(window));
}

void WindowFrame::showActive(QWidget *window)
{
    window->show();
    // Qt asks once the window is mapped, with the time of the X event it handles now: the
    // user's click. The window manager may still refuse, by its own rules.
    window->activateWindow();
}

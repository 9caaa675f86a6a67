// SPDX-License-Identifier: MIT
#pragma once

#include "app/x11/X11Atoms.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// A connection of Kestrova's own to the X server, with an unmapped window of its own: Qt's
// connection hands its events to Qt alone. Its events go to one handler, from the event loop.
class X11Connection : public QObject
{
    Q_OBJECT

public:
    // Connects where Qt runs on X11; gives nothing natively on Wayland, where there is no X
    // server to tell nor any window Kestrova could see, or when the server does not answer.
    static std::unique_ptr<X11Connection> open();
    // Whether an X server accepts a connection on this display.
    static bool answersAt(const QByteArray &display);

    ~X11Connection() override;

    xcb_connection_t *xcb() const { return m_connection; }
    int screen() const { return m_screen; }
    xcb_window_t root() const { return m_root; }
    xcb_window_t window() const { return m_window; }
    const X11Atoms &atoms() const { return m_atoms; }

    void setEventHandler(std::function<void(xcb_generic_event_t *)> handler);
    // The server's time now, by a round trip.
    quint32 serverTime();
    // A round trip outside the event loop's reading may have read events with the reply, which
    // the socket no longer tells of: they are handled from the event loop, soon.
    void readEventsSoon();

private:
    X11Connection(xcb_connection_t *connection, int screen);
    void readEvents();

    xcb_connection_t *m_connection;
    int m_screen;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0; // Kestrova's own, unmapped: the messages' sender, and the clock
    X11Atoms m_atoms;
    QSocketNotifier *m_events = nullptr;
    std::vector<xcb_generic_event_t *> m_heldBack; // read while waiting for the clock
    std::function<void(xcb_generic_event_t *)> m_handler;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/StartupNotifier.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <xcb/xcb.h>

#include <vector>

class QSocketNotifier;

// Startup notification as X11 desktops read it (the freedesktop protocol: messages to the root
// window, an id that ends in the server's time), and the watch for a started program's first
// window. Both go over a connection of Kestrova's own, opened at the first start: Qt's connection
// hands its events to Qt alone. Without an X server it announces nothing and sees no window.
class X11StartupNotifier : public StartupNotifier
{
    Q_OBJECT

public:
    X11StartupNotifier();
    ~X11StartupNotifier() override;

    QByteArray begin(const Launch &launch) override;
    void watch(const QByteArray &id, qint64 pid) override;
    void end(const QByteArray &id) override;

private:
    bool connected();
    quint32 serverTime();
    void send(const QByteArray &message);
    void setRootWatched(bool watched);
    QList<quint32> clientWindows();
    void readEvents();
    void handle(xcb_generic_event_t *event);
    void lookAt(quint32 window);

    xcb_connection_t *m_connection = nullptr;
    bool m_triedToConnect = false;
    int m_screen = 0;
    quint32 m_root = 0;
    quint32 m_window = 0; // Kestrova's own, unmapped: the messages' sender, and the clock
    struct Atoms
    {
        quint32 begin, more, clientList, pid, startupId, utf8, clock;
    } m_atoms{};
    QSocketNotifier *m_events = nullptr;
    std::vector<xcb_generic_event_t *> m_heldBack; // read while waiting for the clock
    quint32 m_starts = 0;
    QHash<QByteArray, qint64> m_watched; // a start's id and its program's process
    QSet<quint32> m_seenClients;
};

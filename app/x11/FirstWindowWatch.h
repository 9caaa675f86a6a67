// SPDX-License-Identifier: MIT
#pragma once

#include "app/desktop/FirstWindowRule.h"
#include "app/x11/StartupMessageReader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <xcb/xcb.h>

#include <optional>

class X11Connection;

// Watches the X server for a started program's first top-level window: each new client window's
// facts go to FirstWindowRule. Another client's remove message for the start, a toolkit's at its
// first map or the window manager's at its own time limit, ends the watch too.
class FirstWindowWatch : public QObject
{
    Q_OBJECT

public:
    explicit FirstWindowWatch(X11Connection &connection);

    // A start is being announced and its program is about to start; watch() says which it is.
    // The caller flushes.
    void expect(const QByteArray &id);
    void watch(const QByteArray &id, qint64 pid, const QString &windowClass);
    void forget(const QByteArray &id);
    // Every event of the connection comes here.
    void handle(xcb_generic_event_t *event);

Q_SIGNALS:
    void windowShown(const QByteArray &id);

private:
    void selectRootEvents(bool watched);
    xcb_get_property_cookie_t requestClientList();
    QList<quint32> clientWindows(xcb_get_property_cookie_t request);
    void lookAt(quint32 window);
    void read(const xcb_client_message_event_t &message);

    X11Connection &m_connection;
    QList<FirstWindowRule::Start> m_watched;
    QSet<quint32> m_seenClients;
    std::optional<xcb_get_property_cookie_t> m_clientsBefore; // asked at the first expect()
    StartupMessageReader m_messages;
};

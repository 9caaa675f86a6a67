// SPDX-License-Identifier: MIT
#pragma once

#include "app/x11/StartupMessageReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <xcb/xcb.h>

class X11Connection;

// Watches for a started program's first top-level window: one whose process is the program or
// one it started; one that names the start's id as its startup id, itself or through its client
// leader, as programs in a sandbox of their own do; one that names no process of a start and
// whose class is the program's. A toolkit that ends the start itself, with a remove message, ends
// the watch too.
class FirstWindowWatch : public QObject
{
    Q_OBJECT

public:
    explicit FirstWindowWatch(X11Connection &connection);

    void watch(const QByteArray &id, qint64 pid, const QString &windowClass);
    void forget(const QByteArray &id);
    // Every event of the connection comes here.
    void handle(xcb_generic_event_t *event);

Q_SIGNALS:
    void windowShown(const QByteArray &id);

private:
    void setRootWatched(bool watched);
    QList<quint32> clientWindows();
    void lookAt(quint32 window);
    void read(const xcb_client_message_event_t &message);

    struct Watched
    {
        qint64 pid = 0; // the program's process
        QString windowClass;
    };

    X11Connection &m_connection;
    QHash<QByteArray, Watched> m_watched; // by the start's id
    QSet<quint32> m_seenClients;
    StartupMessageReader m_messages;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <xcb/xcb.h>

class X11Connection;

// Watches for a started program's first top-level window: one whose process is the program or
// one it started, or that names the start's id as its startup id.
class FirstWindowWatch : public QObject
{
    Q_OBJECT

public:
    explicit FirstWindowWatch(X11Connection &connection);

    void watch(const QByteArray &id, qint64 pid);
    void forget(const QByteArray &id);
    // Every event of the connection comes here.
    void handle(xcb_generic_event_t *event);

Q_SIGNALS:
    void windowShown(const QByteArray &id);

private:
    void setRootWatched(bool watched);
    QList<quint32> clientWindows();
    void lookAt(quint32 window);

    X11Connection &m_connection;
    QHash<QByteArray, qint64> m_watched; // a start's id and its program's process
    QSet<quint32> m_seenClients;
};

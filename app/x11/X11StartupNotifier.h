// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/StartupNotifier.h"

#include <QHash>

#include <memory>

class FirstWindowWatch;
class X11Connection;

// Startup notification as X11 desktops read it (the freedesktop protocol: messages to the root
// window, an id that ends in the server's time); the first-window watch tells when a start is
// over. Both go over a connection of Kestrova's own, opened at the first start. Without an X
// server it announces nothing and sees no window.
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
    void send(const QByteArray &message);

    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<FirstWindowWatch> m_firstWindow; // goes before the connection it reads
    QHash<QByteArray, QString> m_windowClasses;      // a start's id and its launch's window class
    bool m_triedToConnect = false;
    quint32 m_starts = 0;
};

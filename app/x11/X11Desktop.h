// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/Desktop.h"

#include <memory>

class FirstWindowWatch;
class WindowWatch;
class X11Connection;

// The desktop as X11 shows it, through XWayland too: startup notification as X11 desktops read
// it (the freedesktop protocol: messages to the root window, an id that ends in the server's
// time), the first-window watch, and the taskbar hint. The messages and the watch go over a
// connection of Kestrova's own, opened at the first start; without an X server it announces
// nothing and sees no window. A second watch may look where X11 cannot.
class X11Desktop : public Desktop
{
    Q_OBJECT

public:
    X11Desktop();
    ~X11Desktop() override;

    bool xServerAnswersAt(const QByteArray &display) const override;
    void keepOffTaskbar(QWidget *window) override;
    QByteArray begin(const Launch &launch) override;
    void watch(const QByteArray &id, qint64 pid, const QString &windowClass) override;
    void end(const QByteArray &id) override;

    // Tells the watch of every start watched and ended, and ends a start at its word too.
    void alsoWatchWith(WindowWatch &watch);

private:
    bool connected();
    void send(const QByteArray &message);

    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<FirstWindowWatch> m_firstWindow; // goes before the connection it reads
    WindowWatch *m_secondWatch = nullptr;
    bool m_triedToConnect = false;
    quint32 m_starts = 0;
};

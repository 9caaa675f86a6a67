// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/RunningProgram.h"

#include <QString>

// A program Kestrova started, as long as it runs. watch() reaps it when it ends, so it leaves no
// zombie; tests make one and emit ended() themselves.
class StartedProgram : public RunningProgram
{
    Q_OBJECT

public:
    explicit StartedProgram(qint64 pid, QObject *parent = nullptr);

    // Watches Kestrova's child pid until it ends, without blocking; the object deletes itself
    // after ended().
    static StartedProgram *watch(qint64 pid);

    qint64 pid() const override { return m_pid; }

    // How a wait status reads to the user: "exited with status 3", "was ended by signal 9
    // (Killed)"; empty for an exit with status 0.
    static QString failureOf(int waitStatus);

private:
    void reap();

    qint64 m_pid;
    QObject *m_watcher = nullptr; // the pidfd's notifier, or a timer that polls
    bool m_reaped = false;
};

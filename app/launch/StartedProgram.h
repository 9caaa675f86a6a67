// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/RunningProgram.h"

#include <QString>

class ErrorOutputTail;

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
    // What the program writes to its standard error, for a failure's message; it takes it.
    void setErrorOutput(ErrorOutputTail *errorOutput);

    qint64 pid() const override { return m_pid; }
    void forgetErrorOutput() override;

    // How a wait status reads to the user: "exited with status 3", "was ended by signal 9
    // (Killed)"; empty for an exit with status 0.
    static QString failureOf(int waitStatus);

private:
    void reap();
    void end(const QString &failure);

    qint64 m_pid;
    ErrorOutputTail *m_errorOutput = nullptr;
    QObject *m_watcher = nullptr; // the pidfd's notifier, or a timer that polls
    bool m_reaped = false;
    bool m_ended = false;
};

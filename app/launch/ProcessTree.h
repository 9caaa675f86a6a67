// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include <optional>

// Who started whom, as /proc tells: the first-window watch asks whether a window's process is a
// started program or one of the processes it started; the tests ask what a start left behind.
class ProcessTree
{
public:
    struct Process
    {
        qint64 pid = 0;
        char state = 0; // as /proc shows it: 'Z' for a zombie
        qint64 parent = 0;
    };

    // The process's entry, or nothing when it is gone.
    static std::optional<Process> read(qint64 pid);
    // Whether process is ancestor or one of the processes it started.
    static bool startedBy(qint64 process, qint64 ancestor);
    // The processes parent started that have not been reaped yet.
    static QList<Process> childrenOf(qint64 parent);
};

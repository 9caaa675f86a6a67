// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include <optional>

// Who started whom, as /proc tells: the first-window watches ask for a window's process and its
// ancestors, to tell whether a start's program started it; the tests ask what a start left behind.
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
    // The process and the processes that started it, nearest first, up to but not including
    // the first process, init; the process itself even when it is gone.
    static QList<qint64> ancestry(qint64 process);
    // The processes parent started that have not been reaped yet.
    static QList<Process> childrenOf(qint64 parent);
};

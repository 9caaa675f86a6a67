// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Which starts a new top-level window ends, from the window's facts alone; each desktop's watch
// only gathers them. A window ends a start when its process is the program or one it started;
// else when it names the start's id, itself or through its client leader, as programs in a
// sandbox of their own do; else, for a window that names no start by either (an older X program,
// a sandboxed SDL one), when its class is the program's.
class FirstWindowRule
{
public:
    struct Window
    {
        // Its process and that process's ancestors, nearest first; empty when it names none.
        QList<qint64> processes;
        QByteArray startupId;       // the id it names itself
        QByteArray leaderStartupId; // the id its client leader names
        // The names it is known by: WM_CLASS's instance and class.
        QStringList classNames;
    };

    struct Start
    {
        QByteArray id;
        qint64 pid = 0; // the program's process
        QString windowClass;
    };

    // The ids of the starts the window ends, in the order of starts.
    static QList<QByteArray> startsEndedBy(const Window &window, const QList<Start> &starts);
    // The class rule: one of the names equals the program's class, ignoring case.
    static bool classMatches(const QStringList &classNames, const QString &windowClass);
    // WM_CLASS as the property holds it, the instance, a NUL, the class, a NUL: its two names.
    static QStringList classNamesOf(const QByteArray &wmClass);
};

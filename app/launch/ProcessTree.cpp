// SPDX-License-Identifier: MIT
#include "app/launch/ProcessTree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Answers who started whom from the parent pid in /proc's stat entries. read parses one entry;
// startedBy climbs from parent to parent through it, and childrenOf runs it over the numbered
// folders. Nothing is cached, so each answer is put together from entries read one after another.
std::optional<ProcessTree::Process> ProcessTree::read(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    // Searching from the end keeps a name with parentheses whole: "42 (a) b) S 7" gives "S" and
    // "7".
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Text too short to parse gives parent 0, which ends startedBy's climb.
    if (fields.size() < 2 || fields[0].isEmpty())
        return Process{pid, 0, 0};
    return Process{pid, fields[0][0], fields[1].toLongLong()};
}

bool ProcessTree::startedBy(qint64 process, qint64 ancestor)
{
    for (int depth = 0; depth < 32 && process > 1; ++depth) {
        if (process == ancestor)
            return true;
        const std::optional<Process> entry = read(process);
        if (!entry)
            return false;
        process = entry->parent;
    }
    return false;
}

QList<ProcessTree::Process> ProcessTree::childrenOf(qint64 parent)
{
    QList<Process> children;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        const std::optional<Process> entry = read(pid);
        if (entry && entry->parent == parent)
            children << *entry;
    }
    return children;
}

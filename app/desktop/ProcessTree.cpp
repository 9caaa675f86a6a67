// SPDX-License-Identifier: MIT
#include "app/desktop/ProcessTree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

std::optional<ProcessTree::Process> ProcessTree::read(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return Process{pid, 0, 0};
    return Process{pid, fields[0][0], fields[1].toLongLong()};
}

QList<qint64> ProcessTree::ancestry(qint64 process)
{
    QList<qint64> line;
    // Deep enough for any launcher's chain of scripts; a bound against a loop in a changing /proc.
    for (int depth = 0; depth < 32 && process > 1; ++depth) {
        line << process;
        const std::optional<Process> entry = read(process);
        if (!entry)
            break;
        process = entry->parent;
    }
    return line;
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

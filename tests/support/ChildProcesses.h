// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

// This process's children as /proc shows them: a detached start must leave none behind.
struct ChildProcesses
{
    int children = 0;
    int zombies = 0;

    static ChildProcesses now()
    {
        ChildProcesses found;
        const QByteArray self = QByteArray::number(::getpid());
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // "pid (name) state ppid ...": the name may hold blanks and parentheses.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1] == self) {
                ++found.children;
                if (fields[0] == "Z")
                    ++found.zombies;
            }
        }
        return found;
    }
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

// Writes a file of the fuzz target's folder whole, or ends the run: the target's own setup failed.
inline void makeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &content,
                     QFile::Permissions permissions)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
    file.setPermissions(permissions);
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

// Starts a program that belongs to the user, not to Kestrova: in a session of its own, reparented
// to init so it leaves no zombie, and holding none of Kestrova's descriptors but 0, 1 and 2.
// QProcess::startDetached leaks every descriptor opened without close-on-exec.
class DetachedSpawn
{
public:
    // Nothing when the program runs, otherwise the step that failed and the system's reason.
    // The program starts in folder, or in Kestrova's current folder when folder is empty, and
    // gets Kestrova's environment without the variables named in withheld.
    static std::optional<QString> start(const QString &program, const QStringList &arguments,
                                        const QString &folder, const QByteArrayList &withheld);
};

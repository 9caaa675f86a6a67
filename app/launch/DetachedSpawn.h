// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

// Starts a program that belongs to the user, not to Kestrova: in a session of its own, holding
// none of Kestrova's descriptors but 0, 1 and 2, with default signal handlers and a clean mask.
// It is Kestrova's child, so Kestrova learns how it ends; the caller must reap it
// (StartedProgram does), or it stays a zombie until Kestrova ends. QProcess::startDetached
// leaks every descriptor opened without close-on-exec.
class DetachedSpawn
{
public:
    struct Result
    {
        qint64 pid = 0;                 // the running program, to reap; 0 with a failure
        std::optional<QString> failure; // the step that failed and the system's reason
    };

    // A descriptor of Kestrova's the program gets as one of its 0, 1 and 2.
    struct Descriptor
    {
        int kestrovas;
        int programs;
    };

    // The program starts in folder, or in Kestrova's current folder when folder is empty, and
    // gets Kestrova's environment without the variables named in withheld, plus the entries
    // ("NAME=value") of added.
    static Result start(const QString &program, const QStringList &arguments, const QString &folder,
                        const QByteArrayList &withheld, const QByteArrayList &added = {},
                        const QList<Descriptor> &descriptors = {});
};

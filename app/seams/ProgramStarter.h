// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class RunningProgram;

// Starts a slot's program; tests put a recorder in its place.
class ProgramStarter
{
public:
    // A slot's program as one start runs it, from one reading of its file: what runs, and what
    // the desktop is told of it. A click resolves once, announces and starts what it got.
    struct Resolved
    {
        std::optional<QString> failure{}; // why nothing can be started
        QString program{};                // else what runs, with its arguments, in its folder
        QStringList arguments{};
        QString folder{};      // empty for Kestrova's own current folder
        QString binary{};      // the file name of the program that runs
        QString windowClass{}; // the WM_CLASS its windows are expected to carry
        QString name{};        // what the file calls the program, where it says (a desktop entry)
    };

    struct Start
    {
        std::optional<QString> failure;    // why the program was not started
        RunningProgram *program = nullptr; // else the program, until it ends
    };

    virtual ~ProgramStarter() = default;

    virtual Resolved resolve(const QString &programPath) = 0;
    // The starts that open files with the program, from one reading of its file: one start for
    // them all, or one a file where the program takes one at a time (a desktop entry's %f or
    // %u). A single Resolved with the failure where it takes none of them, or cannot take one.
    // Local files come as file: URLs.
    virtual QList<Resolved> resolveWithFiles(const QString &programPath,
                                             const QList<QUrl> &files) = 0;
    // Returns at once. A startupId that is not empty reaches the program as its startup
    // notification id and its activation token.
    virtual Start start(const Resolved &resolved, const QByteArray &startupId = {}) = 0;
};

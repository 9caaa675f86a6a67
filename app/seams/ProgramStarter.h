// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <optional>

class RunningProgram;

// Starts a slot's program; tests put a recorder in its place.
class ProgramStarter
{
public:
    struct Start
    {
        std::optional<QString> failure;    // why the program was not started
        RunningProgram *program = nullptr; // else the program, until it ends
    };

    virtual ~ProgramStarter() = default;

    // Returns at once. A startupId that is not empty reaches the program as its startup
    // notification id and its activation token.
    virtual Start start(const QString &programPath, const QByteArray &startupId = {}) = 0;
    // The WM_CLASS the program's windows carry, as far as it can be told before the start:
    // toolkits and Wine name them after the program's file.
    virtual QString windowClass(const QString &programPath) const
    {
        return QFileInfo(programPath).fileName();
    }
};

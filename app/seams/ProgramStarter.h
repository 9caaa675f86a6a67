// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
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
};

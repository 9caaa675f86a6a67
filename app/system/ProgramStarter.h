// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// Starts a slot's program; tests put a recorder in its place.
class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;

    // Returns at once: nothing when the program was started, otherwise the reason it was not.
    virtual std::optional<QString> start(const QString &programPath) = 0;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "app/ProgramStarter.h"

#include <functional>

// Starts the file that the command line names, Windows programs through Wine.
class DesktopProgramStarter : public ProgramStarter
{
public:
    // Wine is the "wine" command on PATH.
    DesktopProgramStarter();
    // findWine gives the Wine program, or nothing when there is none; it is asked only for a
    // Windows program, once the file has been looked at.
    explicit DesktopProgramStarter(std::function<QString()> findWine);

    std::optional<QString> start(const QString &commandLine) override;

private:
    std::function<QString()> m_findWine;
};

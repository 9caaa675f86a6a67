#pragma once

#include "app/ProgramStarter.h"

// Starts the file that the command line names, Windows programs through Wine.
class DesktopProgramStarter : public ProgramStarter
{
public:
    std::optional<QString> start(const QString &commandLine) override;
};

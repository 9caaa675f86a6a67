// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/ProgramStarter.h"

#include <functional>

// Starts the file that the program path names, Windows programs through Wine.
class DesktopProgramStarter : public ProgramStarter
{
public:
    // findWine gives the Wine program, or nothing when there is none; it is asked only for a
    // Windows program, once the file has been looked at.
    explicit DesktopProgramStarter(std::function<QString()> findWine = wineOnPath);

    // The "wine" command on PATH.
    static QString wineOnPath();

    Start start(const QString &programPath, const QByteArray &startupId = {}) override;

private:
    std::function<QString()> m_findWine;
};

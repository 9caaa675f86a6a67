// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/ProgramStarter.h"

#include <functional>

class ErrorOutputTail;

// Starts the file that the program path names, Windows programs through Wine, each beside a
// relay of its standard error (kestrova-relay) that keeps the last lines for a failure's message.
class DesktopProgramStarter : public ProgramStarter
{
public:
    // findWine gives the Wine program, or nothing when there is none; it is asked only for a
    // Windows program, once the file has been looked at. relay is the relay program, or empty
    // for none.
    explicit DesktopProgramStarter(std::function<QString()> findWine = wineOnPath,
                                   QString relay = {});

    // The "wine" command on PATH.
    static QString wineOnPath();
    // The relay, as the build and an installed tree place it beside the program's bin folder.
    static QString relayOfThisProgram();

    // Reads the file once, through ProgramCommand.
    Resolved resolve(const QString &programPath) override;
    QList<Resolved> resolveWithFiles(const QString &programPath, const QList<QUrl> &files) override;
    Start start(const Resolved &resolved, const QByteArray &startupId = {}) override;

private:
    ErrorOutputTail *relayFrom(int output);

    std::function<QString()> m_findWine;
    QString m_relay;
};

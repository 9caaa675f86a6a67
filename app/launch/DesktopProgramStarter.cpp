// SPDX-License-Identifier: MIT
#include "app/launch/DesktopProgramStarter.h"

#include "app/launch/DetachedSpawn.h"
#include "app/launch/ProgramCommand.h"
#include "app/launch/StartedProgram.h"

#include <QStandardPaths>

DesktopProgramStarter::DesktopProgramStarter(std::function<QString()> findWine)
    : m_findWine(std::move(findWine))
{}

QString DesktopProgramStarter::wineOnPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

ProgramStarter::Start DesktopProgramStarter::start(const QString &programPath,
                                                   const QByteArray &startupId)
{
    const ProgramCommand command = ProgramCommand::resolve(programPath, m_findWine);
    if (!command.ok())
        return {command.failure()};
    // The session hands Kestrova an activation token that is valid once, for Kestrova alone;
    // the program gets its own start's id, under both names toolkits read.
    const QByteArrayList names{QByteArrayLiteral("XDG_ACTIVATION_TOKEN"),
                               QByteArrayLiteral("DESKTOP_STARTUP_ID")};
    QByteArrayList added;
    if (!startupId.isEmpty()) {
        for (const QByteArray &name : names)
            added << name + '=' + startupId;
    }
    const DetachedSpawn::Result spawned = DetachedSpawn::start(
        command.program(), command.arguments(), command.folder(), names, added);
    if (spawned.failure)
        return {spawned.failure};
    return {std::nullopt, StartedProgram::watch(spawned.pid)};
}

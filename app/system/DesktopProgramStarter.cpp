// SPDX-License-Identifier: MIT
#include "app/system/DesktopProgramStarter.h"

#include "app/system/DetachedSpawn.h"
#include "app/system/ProgramCommand.h"

#include <QStandardPaths>

// Starts a program apart from Kestrova: ProgramCommand turns the path into a command, with the
// given finder to look for wine, and DetachedSpawn runs it.
DesktopProgramStarter::DesktopProgramStarter(std::function<QString()> findWine)
    : m_findWine(std::move(findWine))
{}

QString DesktopProgramStarter::wineOnPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

std::optional<QString> DesktopProgramStarter::start(const QString &programPath)
{
    const ProgramCommand command = ProgramCommand::resolve(programPath, m_findWine);
    // A path that gives no command ends here with its reason; otherwise the spawn's own answer is
    // passed on.
    if (!command.ok())
        return command.failure();
    // The session hands Kestrova an activation token that is valid once, for Kestrova alone.
    return DetachedSpawn::start(
        command.program(), command.arguments(), command.folder(),
        {QByteArrayLiteral("XDG_ACTIVATION_TOKEN"), QByteArrayLiteral("DESKTOP_STARTUP_ID")});
}

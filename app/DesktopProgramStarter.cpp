// SPDX-License-Identifier: MIT
#include "app/DesktopProgramStarter.h"

#include "app/DetachedSpawn.h"
#include "app/ProgramCommand.h"

#include <QStandardPaths>

// Turns a command line into a running program: ProgramCommand resolves it, and DetachedSpawn
// starts the result in its folder, less the two activation variables. The default constructor
// delegates to the other with a PATH search for wine, made when the function is called.
DesktopProgramStarter::DesktopProgramStarter()
    : DesktopProgramStarter([] { return QStandardPaths::findExecutable(QStringLiteral("wine")); })
{}

DesktopProgramStarter::DesktopProgramStarter(std::function<QString()> findWine)
    : m_findWine(std::move(findWine))
{}

// An empty result means success; a value is the reason nothing was started.
std::optional<QString> DesktopProgramStarter::start(const QString &commandLine)
{
    const ProgramCommand command = ProgramCommand::resolve(commandLine, m_findWine);
    if (!command.ok())
        return command.failure();
    // The session hands Kestrova an activation token that is valid once, for Kestrova alone.
    return DetachedSpawn::start(
        command.program(), command.arguments(), command.folder(),
        {QByteArrayLiteral("XDG_ACTIVATION_TOKEN"), QByteArrayLiteral("DESKTOP_STARTUP_ID")});
}

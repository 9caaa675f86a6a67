#include "app/DesktopProgramStarter.h"

#include "app/DetachedSpawn.h"
#include "app/ProgramCommand.h"

#include <QStandardPaths>

std::optional<QString> DesktopProgramStarter::start(const QString &commandLine)
{
    const ProgramCommand command = ProgramCommand::resolve(
        commandLine, [] { return QStandardPaths::findExecutable(QStringLiteral("wine")); });
    if (!command.ok())
        return command.failure();
    // The session hands Kestrova an activation token that is valid once, for Kestrova alone.
    return DetachedSpawn::start(
        command.program(), command.arguments(),
        {QByteArrayLiteral("XDG_ACTIVATION_TOKEN"), QByteArrayLiteral("DESKTOP_STARTUP_ID")});
}

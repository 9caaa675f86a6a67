// SPDX-License-Identifier: MIT
#include "app/launch/DesktopProgramStarter.h"

#include "app/launch/DetachedSpawn.h"
#include "app/launch/ErrorOutputTail.h"
#include "app/launch/ProgramCommand.h"
#include "app/launch/StartedProgram.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

DesktopProgramStarter::DesktopProgramStarter(std::function<QString()> findWine, QString relay)
    : m_findWine(std::move(findWine)), m_relay(std::move(relay))
{}

QString DesktopProgramStarter::wineOnPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

ProgramStarter::Resolved DesktopProgramStarter::resolve(const QString &programPath)
{
    const ProgramCommand command = ProgramCommand::resolve(programPath, m_findWine);
    if (!command.ok())
        return {command.failure()};
    return {std::nullopt,     command.program(),     command.arguments(), command.folder(),
            command.binary(), command.windowClass(), command.name()};
}

QList<ProgramStarter::Resolved> DesktopProgramStarter::resolveWithFiles(const QString &,
                                                                        const QList<QUrl> &)
{
    return {Resolved{QCoreApplication::translate("DesktopProgramStarter",
                                                 "This build starts no program with files")}};
}

ProgramStarter::Start DesktopProgramStarter::start(const Resolved &resolved,
                                                   const QByteArray &startupId)
{
    if (resolved.failure)
        return {resolved.failure};
    // The session hands Kestrova an activation token that is valid once, for Kestrova alone;
    // the program gets its own start's id, under both names toolkits read.
    const QByteArrayList names{QByteArrayLiteral("XDG_ACTIVATION_TOKEN"),
                               QByteArrayLiteral("DESKTOP_STARTUP_ID")};
    QByteArrayList added;
    if (!startupId.isEmpty()) {
        for (const QByteArray &name : names)
            added << name + '=' + startupId;
    }
    // The program starts first, so that the relay costs it no time: its writes wait in the
    // pipe until the relay reads them.
    int output[2] = {-1, -1};
    if (!m_relay.isEmpty() && ::pipe2(output, O_CLOEXEC) != 0)
        output[0] = output[1] = -1;
    QList<DetachedSpawn::Descriptor> descriptors;
    if (output[1] >= 0)
        descriptors.append({output[1], STDERR_FILENO});
    const DetachedSpawn::Result spawned = DetachedSpawn::start(
        resolved.program, resolved.arguments, resolved.folder, names, added, descriptors);
    if (output[1] >= 0)
        ::close(output[1]);
    if (spawned.failure) {
        if (output[0] >= 0)
            ::close(output[0]);
        return {spawned.failure};
    }
    StartedProgram *program = StartedProgram::watch(spawned.pid);
    if (output[0] >= 0)
        program->setErrorOutput(relayFrom(output[0]));
    return {std::nullopt, program};
}

// The relay takes the read end of the program's standard error and hands Kestrova a pipe of its
// own; it ends once the program and every process sharing its standard error have closed it.
// Should it fail to start, Kestrova passes the output on itself, for as long as it runs.
ErrorOutputTail *DesktopProgramStarter::relayFrom(int output)
{
    int back[2];
    if (::pipe2(back, O_CLOEXEC | O_NONBLOCK) != 0)
        return new ErrorOutputTail(output, ErrorOutputTail::Forwarding);
    // In the root folder, so that it keeps no folder of the user's in use.
    const DetachedSpawn::Result relay =
        DetachedSpawn::start(m_relay, {}, QStringLiteral("/"), {}, {},
                             {{output, STDIN_FILENO}, {back[1], STDOUT_FILENO}});
    ::close(back[1]);
    if (relay.failure) {
        std::fprintf(stderr, "kestrova: The error output relay \"%s\" could not be started: %s.\n",
                     qUtf8Printable(m_relay), qUtf8Printable(*relay.failure));
        ::close(back[0]);
        return new ErrorOutputTail(output, ErrorOutputTail::Forwarding);
    }
    ::close(output);
    StartedProgram::watch(relay.pid); // reaped when it ends
    return new ErrorOutputTail(back[0], ErrorOutputTail::Keeping);
}

QString DesktopProgramStarter::relayOfThisProgram()
{
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/" KESTROVA_RELAY_FROM_BIN "/kestrova-relay");
}

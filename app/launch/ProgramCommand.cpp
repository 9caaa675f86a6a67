// SPDX-License-Identifier: MIT
#include "app/launch/ProgramCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Windows programs start with the DOS header's "MZ", whatever their execute bit says.
bool isWindowsProgram(const QString &path)
{
    // O_NONBLOCK: the file was a regular file a moment ago, but may be swapped for a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char magic[2] = {};
    const bool windows = ::read(fd, magic, sizeof magic) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    ::close(fd);
    return windows;
}

} // namespace

ProgramCommand ProgramCommand::resolve(const QString &programPath,
                                       const std::function<QString()> &findWine)
{
    const QFileInfo file(programPath);
    // A file name cannot hold a NUL; the system would silently cut the name short at it.
    if (programPath.isEmpty() || programPath.contains(QChar(u'\0')) || !file.exists())
        return refused(QString::fromLocal8Bit(std::strerror(ENOENT)));
    if (file.isDir())
        return refused(tr("It is a folder, not a program"));
    if (!file.isFile())
        return refused(tr("It is not a program file"));

    if (isWindowsProgram(programPath)) {
        const QString wine = findWine();
        if (wine.isEmpty())
            return refused(tr("It is a Windows program, and Wine is needed to start Windows "
                              "programs: install Wine (the \"wine\" command was not found)"));
        // As Windows and Wine start it: in the folder that holds it, where it finds its own
        // files; that folder as the path names it, links left alone. Wine gets the path made
        // absolute, as it resolves it from there.
        const QString program = QDir::current().filePath(programPath);
        return starting(wine, {program}, QFileInfo(program).path());
    }
    if (!file.isExecutable())
        return refused(tr("It is not executable: the file has no execute permission"));
    // A native program may be installed where it cannot write: it keeps Kestrova's folder.
    return starting(programPath);
}

ProgramCommand ProgramCommand::starting(const QString &program, const QStringList &arguments,
                                        const QString &folder)
{
    ProgramCommand command;
    command.m_program = program;
    command.m_arguments = arguments;
    command.m_folder = folder;
    return command;
}

ProgramCommand ProgramCommand::refused(const QString &reason)
{
    ProgramCommand command;
    command.m_failure = reason;
    return command;
}

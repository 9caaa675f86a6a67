// SPDX-License-Identifier: MIT
#include "app/launch/ProgramCommand.h"

#include "app/launch/DesktopEntry.h"
#include "app/text/VisibleText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Desktop entries are small; a larger file is no entry, and is not read whole.
constexpr qsizetype largestEntry = 1024 * 1024;

// Up to most bytes from the start of the file; or nothing, with the system's reason.
std::optional<QByteArray> readStart(const QString &path, qsizetype most, QString *reason)
{
    const auto failed = [&] {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    };
    // O_NONBLOCK: the file was a regular file a moment ago, but may be swapped for a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed();
    QByteArray data(most, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < most) {
        const ssize_t read = ::read(fd, data.data() + got, size_t(most - got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            const auto failure = failed();
            ::close(fd);
            return failure;
        }
        if (read == 0)
            break;
        got += read;
    }
    ::close(fd);
    data.truncate(got);
    return data;
}

} // namespace

ProgramCommand ProgramCommand::resolve(const QString &programPath,
                                       const std::function<QString()> &findWine)
{
    return resolveFor(programPath, findWine, std::nullopt).constFirst();
}

QList<ProgramCommand> ProgramCommand::resolve(const QString &programPath,
                                              const std::function<QString()> &findWine,
                                              const QList<QUrl> &files)
{
    return resolveFor(programPath, findWine, files);
}

// files is empty of a value for a start with no files at all.
QList<ProgramCommand> ProgramCommand::resolveFor(const QString &programPath,
                                                 const std::function<QString()> &findWine,
                                                 const std::optional<QList<QUrl>> &files)
{
    const QFileInfo file(programPath);
    // A file name cannot hold a NUL; the system would silently cut the name short at it.
    if (programPath.isEmpty() || programPath.contains(QChar(u'\0')) || !file.exists())
        return {refused(QString::fromLocal8Bit(std::strerror(ENOENT)))};
    if (file.isDir())
        return {refused(tr("It is a folder, not a program"))};
    if (!file.isFile())
        return {refused(tr("It is not a program file"))};

    // A desktop entry is read whole; of any other file, what says whether it is a Windows
    // program. An unreadable file is neither: the system says why when it does not start.
    const bool entryName = file.fileName().endsWith(QLatin1String(".desktop"));
    QString unreadable;
    const auto read = readStart(programPath, entryName ? largestEntry + 1 : 2, &unreadable);
    const QByteArray start = read.value_or(QByteArray());
    // The path made absolute, as it holds from any folder.
    const QString absolute = QDir::current().filePath(programPath);
    // Windows programs start with the DOS header's "MZ", whatever their execute bit says.
    if (start.startsWith("MZ")) {
        const QString wine = findWine();
        if (wine.isEmpty())
            return {refused(tr("It is a Windows program, and Wine is needed to start Windows "
                               "programs: install Wine (the \"wine\" command was not found)"))};
        // As Windows and Wine start it: in the folder that holds it, where it finds its own
        // files; that folder as the path names it, links left alone. Wine gets the path made
        // absolute, as it resolves it from there.
        return starting(wine, {absolute}, QFileInfo(absolute).path())
            .announcedAs(file.fileName())
            .opening(files, true);
    }
    // A file named as a desktop entry is one, unless it is a script or a compiled program.
    if (entryName && !start.startsWith("#!") && !start.startsWith("\177ELF")) {
        if (!read)
            return {refused(tr("The desktop entry cannot be read: %1").arg(unreadable))};
        if (start.size() > largestEntry)
            return {refused(tr("It is too large to be a desktop entry"))};
        if (files)
            return DesktopEntry::read(absolute, start, *files);
        return {DesktopEntry::read(absolute, start)};
    }
    if (!file.isExecutable())
        return {refused(tr("It is not executable: the file has no execute permission"))};
    // A native program may be installed where it cannot write: it keeps Kestrova's folder.
    return starting(programPath).opening(files, false);
}

// The files after the command's arguments, as "Exec=program %F" gives them.
QList<ProgramCommand> ProgramCommand::opening(const std::optional<QList<QUrl>> &files,
                                              bool windows) const
{
    if (!files)
        return {*this};
    const FilesToOpen opened = filesToOpen(*files);
    if (!opened.failure.isEmpty())
        return {refused(opened.failure)};
    QString refusal;
    const std::optional<QStringList> paths = opened.paths(&refusal);
    if (!paths)
        return {refused(refusal)};
    ProgramCommand command = *this;
    for (const QString &path : *paths) {
        if (!windows) {
            command.m_arguments << path;
            continue;
        }
        // Wine's Z: drive is the root folder; a backslash would end a folder in the name.
        if (path.contains(u'\\'))
            return {refused(tr("\"%1\" has a backslash in its name, which a Windows program "
                               "takes for the end of a folder")
                                .arg(VisibleText::of(path)))};
        command.m_arguments << QStringLiteral("Z:") + QString(path).replace(u'/', u'\\');
    }
    return {command};
}

std::optional<QStringList> ProgramCommand::FilesToOpen::paths(QString *refusal) const
{
    QStringList local;
    for (const FileToOpen &file : files) {
        if (!file.notAFile.isEmpty()) {
            *refusal = file.notAFile;
            return std::nullopt;
        }
        local << file.path;
    }
    return local;
}

ProgramCommand::FilesToOpen ProgramCommand::filesToOpen(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return {{}, tr("There are no files to open")};
    QList<FileToOpen> files;
    for (const QUrl &url : urls) {
        const QString encoded = url.toString(QUrl::FullyEncoded);
        const QString shown = VisibleText::of(url.toString());
        if (!url.isValid() || url.isRelative())
            return {{}, tr("\"%1\" is no URL of a file to open").arg(shown)};
        const QString host = url.host(QUrl::FullyEncoded);
        // A file: URL names a file of this computer when it names no other one.
        const bool local = url.isLocalFile() &&
                           (host.isEmpty() || host == QLatin1String("localhost")) &&
                           !url.hasQuery() && !url.hasFragment() && url.path().startsWith(u'/');
        if (!local) {
            files.append(
                {{},
                 encoded,
                 tr("\"%1\" is no local file, and the program takes only files").arg(shown)});
            continue;
        }
        // The name's own bytes, which a decoded QString would have replaced where not UTF-8.
        const QByteArray bytes =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString path = utf8(bytes);
        if (utf8.hasError())
            return {{},
                    tr("\"%1\" is a file whose name is not UTF-8, which Kestrova cannot pass on "
                       "unchanged")
                        .arg(VisibleText::of(encoded))};
        // Neither is part of a name: an encoded '/' would name another file than the URL.
        if (path.contains(QChar(u'\0')) ||
            url.path(QUrl::FullyEncoded).contains(QLatin1String("%2F"), Qt::CaseInsensitive))
            return {{},
                    tr("\"%1\" holds an encoded NUL or '/', which no file name can").arg(shown)};
        const QFileInfo file(path);
        if (!file.exists())
            return {{},
                    tr("\"%1\" cannot be opened: %2")
                        .arg(VisibleText::of(path), QString::fromLocal8Bit(std::strerror(ENOENT)))};
        const QString fileUrl = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        if (file.isDir())
            files.append({{},
                          fileUrl,
                          tr("\"%1\" is a folder, and the program takes only files")
                              .arg(VisibleText::of(path))});
        else
            files.append({path, fileUrl, {}});
    }
    return {files, {}};
}

ProgramCommand ProgramCommand::starting(const QString &program, const QStringList &arguments,
                                        const QString &folder)
{
    ProgramCommand command;
    command.m_program = program;
    command.m_arguments = arguments;
    command.m_folder = folder;
    command.m_binary = QFileInfo(program).fileName();
    return command;
}

ProgramCommand ProgramCommand::announcedAs(const QString &binary, const QString &windowClass,
                                           const QString &name) const
{
    ProgramCommand command = *this;
    command.m_binary = binary;
    command.m_windowClass = windowClass;
    command.m_name = name;
    return command;
}

ProgramCommand ProgramCommand::refused(const QString &reason)
{
    ProgramCommand command;
    command.m_failure = reason;
    return command;
}

// SPDX-License-Identifier: MIT
// Fuzzes the program-start decision on any path text, in a folder of files of every kind, and
// on any desktop entry's text.
#include "FuzzFolder.h"

#include "app/launch/ProgramCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::unique_ptr<QTemporaryDir> folder;
const QString wine = QStringLiteral("/opt/stand-in/wine");

void make(const QString &name, const QByteArray &content, QFile::Permissions permissions)
{
    makeFile(*folder, name, content, permissions);
}

QByteArray fileStart(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(2) : QByteArray();
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat first = {};
    struct stat second = {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    folder = std::make_unique<QTemporaryDir>();
    const auto readable = QFile::ReadOwner | QFile::WriteOwner;
    const auto executable = readable | QFile::ExeOwner;
    make(QStringLiteral("run"), "#!/bin/sh\n", executable);
    make(QStringLiteral("a b;c$(d)'e\"f"), "#!/bin/sh\n", executable);
    make(QStringLiteral("plain"), "text\n", readable);
    make(QStringLiteral("game.exe"), "MZ\x90", readable);
    make(QStringLiteral("m"), "M", executable);
    make(QStringLiteral("empty"), "", executable);
    QDir(folder->path()).mkdir(QStringLiteral("folder"));
    QFile::link(QStringLiteral("gone"), folder->filePath(QStringLiteral("dangling")));
    QFile::link(QStringLiteral("loop2"), folder->filePath(QStringLiteral("loop1")));
    QFile::link(QStringLiteral("loop1"), folder->filePath(QStringLiteral("loop2")));
    QFile::link(QStringLiteral("run"), folder->filePath(QStringLiteral("link")));
    const QByteArray run = QFile::encodeName(folder->filePath(QStringLiteral("run")));
    make(QStringLiteral("emu.desktop"),
         "[Desktop Entry]\nType=Application\nName=Emu\nExec=\"" + run +
             "\" %f \"two words\" %%\nPath=folder\n",
         readable);
    make(QStringLiteral("bad.desktop"), "[Desktop Entry]\nType=Application\nExec=run \"a\n",
         readable);
    make(QStringLiteral("run.desktop"), "#!/bin/sh\n", executable);
    ::mkfifo(QFile::encodeName(folder->filePath(QStringLiteral("fifo"))).constData(), 0600);
    // Relative texts name files in the folder.
    if (::chdir(QFile::encodeName(folder->path()).constData()) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest becomes text: UTF-8, raw UTF-16 (unpaired
    // surrogates included) or UTF-8 under the folder's absolute path; or with its high bit, the
    // rest is a desktop entry's text, which the text then names. Its low bit says whether Wine
    // is there.
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const qsizetype restSize = qsizetype(size - 1);
    QString text;
    switch (data[0] & 0x80 ? 3 : (data[0] >> 1) % 3) {
    case 0:
        text = QString::fromUtf8(rest, restSize);
        break;
    case 1:
        text = QString(reinterpret_cast<const QChar *>(rest), restSize / 2);
        break;
    case 2:
        text = folder->path() + QLatin1Char('/') + QString::fromUtf8(rest, restSize);
        break;
    default:
        text = folder->filePath(QStringLiteral("fuzzed.desktop"));
        QFile::remove(text);
        make(QStringLiteral("fuzzed.desktop"), QByteArray(rest, restSize),
             QFile::ReadOwner | QFile::WriteOwner);
        break;
    }
    const QString wineNow = (data[0] & 1) ? wine : QString();

    const ProgramCommand command = ProgramCommand::resolve(text, [&] { return wineNow; });
    if (!command.ok()) {
        if (command.failure().trimmed().isEmpty() || !command.program().isEmpty())
            std::abort();
        return 0;
    }

    // Only a file that is there is ever run, and the text is never split or changed.
    const QFileInfo file(text);
    if (!file.isFile() || text.contains(QChar(u'\0')))
        std::abort();
    if (command.program() == text) {
        if (!command.arguments().isEmpty() || !file.isExecutable() || !command.folder().isEmpty())
            std::abort();
        return 0;
    }
    // A desktop entry starts a program that is there, found as the desktop finds it.
    const bool windows = fileStart(text).startsWith("MZ");
    if (file.fileName().endsWith(QLatin1String(".desktop")) && !windows) {
        const QFileInfo program(command.program());
        if (!program.isAbsolute() || !program.isFile() || !program.isExecutable())
            std::abort();
        return 0;
    }
    // Wine gets the same file, by a path that holds no less than the text, and starts in the
    // folder that holds the file.
    const QString given = command.arguments().value(0);
    if (command.program() != wine || wineNow.isEmpty() || command.arguments().size() != 1 ||
        !QDir::isAbsolutePath(given) || !given.endsWith(text) || !sameFile(given, text) ||
        !sameFile(command.folder() + u'/' + file.fileName(), text)) {
        std::abort();
    }
    return 0;
}

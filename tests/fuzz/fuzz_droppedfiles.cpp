// SPDX-License-Identifier: MIT
// Fuzzes starts with dropped files: the input is a text/uri-list (CRLF between lines, '#'
// comments) of any URLs, given to a program, a Windows program and desktop entries of each field
// code, or, with the first byte's high bit, an entry whose Exec line's words the first line gives.
#include "FuzzFolder.h"

#include "app/launch/DesktopProgramStarter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> folder;
const QString wine = QStringLiteral("/opt/stand-in/wine");

void make(const QString &name, const QByteArray &content, QFile::Permissions permissions)
{
    makeFile(*folder, name, content, permissions);
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The programs, each with the field code it takes files by ("" for one after the program).
struct Program
{
    const char *file;
    const char *code;
};
constexpr Program programs[] = {
    {"run", ""},         {"game.exe", ""},    {"f.desktop", "%f"},      {"F.desktop", "%F"},
    {"u.desktop", "%u"}, {"U.desktop", "%U"}, {"none.desktop", nullptr}};

// A URL as a drop holds it: a local file's absolute path, else nothing.
QString localPath(const QUrl &url)
{
    const QString host = url.host();
    if (!url.isValid() || !url.isLocalFile() || (!host.isEmpty() && host != u"localhost") ||
        url.hasQuery() || url.hasFragment() || !url.path().startsWith(u'/'))
        return {};
    return url.path(QUrl::FullyDecoded);
}

bool utf8(const QUrl &url)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    decoder(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return !decoder.hasError();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    folder = std::make_unique<QTemporaryDir>();
    const auto readable = QFile::ReadOwner | QFile::WriteOwner;
    make(QStringLiteral("run"), "#!/bin/sh\n", readable | QFile::ExeOwner);
    make(QStringLiteral("game.exe"), "MZ", readable);
    const QByteArray run = QFile::encodeName(folder->filePath(QStringLiteral("run")));
    for (const Program &program : programs) {
        if (QByteArray(program.file).endsWith(".desktop"))
            make(QLatin1String(program.file),
                 "[Desktop Entry]\nType=Application\nName=Emu\nExec=\"" + run + "\" -x " +
                     QByteArray(program.code ? program.code : "") + " --\n",
                 readable);
    }
    // Files the seeds name: plain, awkward, a folder, a backslash. A name that is not UTF-8 is
    // refused before it is looked for.
    make(QStringLiteral("game.nes"), "", readable);
    make(QStringLiteral("-a b'\"ü.nes"), "", readable);
    make(QStringLiteral("back\\slash"), "", readable);
    QDir(folder->path()).mkdir(QStringLiteral("folder"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArrayList lines =
        QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\n');
    // "$dir" stands for the folder, so that short inputs name its files.
    const QByteArray dir = QUrl::fromLocalFile(folder->path()).toEncoded();
    QByteArray exec;
    if (data[0] & 0x80)
        exec = lines.isEmpty() ? QByteArray() : lines.takeFirst();
    QList<QUrl> urls;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        urls << QUrl(QString::fromUtf8(line.replace("$dir", dir)));
    }

    DesktopProgramStarter starter([] { return wine; });
    QList<Program> tried(std::begin(programs), std::end(programs));
    if (data[0] & 0x80) {
        QFile::remove(folder->filePath(QStringLiteral("fuzzed.desktop")));
        make(QStringLiteral("fuzzed.desktop"),
             "[Desktop Entry]\nType=Application\nName=Emu\nExec=\"" +
                 QFile::encodeName(folder->filePath(QStringLiteral("run"))) + "\" " + exec + '\n',
             QFile::ReadOwner | QFile::WriteOwner);
        tried = {{"fuzzed.desktop", "?"}};
    }
    for (const Program &program : tried) {
        const QString path = folder->filePath(QLatin1String(program.file));
        const QList<ProgramStarter::Resolved> starts = starter.resolveWithFiles(path, urls);
        check(!starts.isEmpty());
        if (starts.constFirst().failure) {
            check(starts.size() == 1 && !starts.constFirst().failure->trimmed().isEmpty() &&
                  starts.constFirst().program.isEmpty());
            continue;
        }
        // Never a start without files, and never for a name that is not UTF-8.
        check(!urls.isEmpty());
        QStringList paths;
        QStringList texts; // as a program that takes URLs gets them
        for (const QUrl &url : urls) {
            const QString local = localPath(url);
            check(local.isEmpty() || utf8(url));
            paths << local;
            texts << (local.isEmpty() ? url.toString(QUrl::FullyEncoded)
                                      : QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded));
        }
        const ProgramStarter::Resolved clicked = starter.resolve(path);
        for (const ProgramStarter::Resolved &start : starts)
            check(!start.failure && start.program == clicked.program &&
                  start.folder == clicked.folder && start.binary == clicked.binary &&
                  start.windowClass == clicked.windowClass && start.name == clicked.name);
        if (QByteArrayView(program.code) == "?") {
            // Whatever the Exec line, each start has a file in it.
            for (const ProgramStarter::Resolved &start : starts) {
                bool given = false;
                for (qsizetype i = 0; i < urls.size(); ++i)
                    given = given ||
                            (!paths.at(i).isEmpty() && start.arguments.contains(paths.at(i))) ||
                            start.arguments.contains(texts.at(i));
                check(given);
            }
            continue;
        }
        const QByteArrayView code(program.code);
        check(!code.isNull()); // the entry that takes no files takes none
        const bool files = code.isEmpty() || code == "%f" || code == "%F";
        // What each start gets after its own arguments: a local file's path that is there and is
        // no folder, where the program takes files; else the URL's text.
        QList<QStringList> expected;
        for (qsizetype i = 0; i < urls.size(); ++i) {
            QString given = files ? paths.at(i) : texts.at(i);
            if (files)
                check(!given.isEmpty() && QFileInfo(given).isFile());
            if (QByteArrayView(program.file) == "game.exe") {
                check(!given.contains(u'\\'));
                given = QStringLiteral("Z:") + given.replace(u'/', u'\\');
            }
            if (expected.isEmpty() || code == "%f" || code == "%u")
                expected.append(QStringList());
            expected.last() << given;
        }
        check(starts.size() == expected.size());
        for (qsizetype i = 0; i < starts.size(); ++i) {
            QStringList arguments = starts.at(i).arguments;
            if (code.isEmpty()) {
                // The program's own arguments first: none, or Wine's .exe.
                check(arguments.mid(0, clicked.arguments.size()) == clicked.arguments);
                arguments.remove(0, clicked.arguments.size());
            } else {
                check(arguments.takeFirst() == u"-x" && arguments.takeLast() == u"--");
            }
            check(arguments == expected.at(i));
        }
    }
    return 0;
}

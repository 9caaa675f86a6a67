// SPDX-License-Identifier: MIT
#pragma once

#include "app/desktop/NoDesktop.h"
#include "app/launch/StartedProgram.h"
#include "app/seams/FailureReporter.h"
#include "app/seams/PictureLoader.h"
#include "app/seams/ProgramStarter.h"
#include "app/seams/SystemServices.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

// Seams that record what the windows asked of the system, for tests.
class RecordingStarter : public ProgramStarter
{
public:
    Resolved resolve(const QString &programPath) override
    {
        started << programPath;
        if (refusal)
            return {refusal};
        const QString binary = QFileInfo(programPath).fileName();
        return {std::nullopt, programPath, {},
                {},           binary,      windowClass.isEmpty() ? binary : windowClass,
                programName};
    }
    // One start for the files, or one a file with perFile, each with the files' local paths as
    // its arguments; the program's refusal first, as resolve finds it, then fileRefusal.
    QList<Resolved> resolveWithFiles(const QString &programPath, const QList<QUrl> &files) override
    {
        filesAsked << files;
        Resolved resolved = resolve(programPath);
        if (resolved.failure)
            return {resolved};
        if (fileRefusal)
            return {Resolved{fileRefusal}};
        QList<Resolved> starts;
        for (const QUrl &file : files) {
            if (perFile || starts.isEmpty())
                starts << resolved;
            starts.last().arguments << file.toLocalFile();
        }
        if (starts.isEmpty())
            return {Resolved{QStringLiteral("no files")}};
        return starts;
    }
    // Each started program is one the test ends by emitting its ended().
    Start start(const Resolved &resolved, const QByteArray &startupId = {}) override
    {
        startupIds << startupId;
        startedArguments << resolved.arguments;
        if (resolved.failure || failure)
            return {resolved.failure ? resolved.failure : failure};
        programs << new StartedProgram(4000 + programs.size(), &owner);
        return {std::nullopt, programs.constLast()};
    }

    QStringList started; // every program path a click asked to start
    QByteArrayList startupIds;
    // Each start's arguments.
    QList<QStringList> startedArguments;
    std::optional<QString> refusal;     // the file cannot be started, as resolve finds
    std::optional<QString> failure;     // the start itself fails, as the system says
    QList<QList<QUrl>> filesAsked;      // each start with files, what it was given
    std::optional<QString> fileRefusal; // the program takes none of them
    bool perFile = false;               // one start a file, as a desktop entry's %f
    QString windowClass;                // what the file names, where it does
    QString programName;
    QList<QPointer<StartedProgram>> programs;
    QObject owner;
};

// Gives each start an id, "start-1" and on, or none as without an X server, and records what the
// toolbar told the desktop.
class RecordingDesktop : public NoDesktop
{
public:
    QByteArray begin(const Launch &launch) override
    {
        launches << launch;
        const QByteArray id = announces ? "start-" + QByteArray::number(launches.size()) : "";
        events << "begin " + id;
        return id;
    }
    void watch(const QByteArray &id, qint64 pid, const QString &windowClass) override
    {
        events << "watch " + id + ' ' + QByteArray::number(pid) + ' ' + windowClass.toUtf8();
    }
    void end(const QByteArray &id) override { events << "end " + id; }

    QList<Launch> launches;
    QByteArrayList events;
    bool announces = true;
};

// Hands out a plain picture whose colour tells which file it came from.
class RecordingLoader : public PictureLoader
{
public:
    LoadedPicture load(const QString &path) override
    {
        loaded << path;
        if (failing.contains(path))
            return {QImage(), QStringLiteral("Broken on purpose")};
        return {pictureFor(path), {}};
    }

    static QImage pictureFor(const QString &path)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(qHash(path) & 0xffffff));
        return image;
    }

    QStringList loaded;
    QSet<QString> failing;
};

class RecordingReporter : public FailureReporter
{
public:
    void report(QWidget *window, const QString &message, const QString &detail = {}) override
    {
        windows << window;
        messages << message;
        details << detail;
        if (onReport)
            onReport();
    }

    QList<QPointer<QWidget>> windows;
    QStringList messages;
    QStringList details;
    std::function<void()> onReport; // looks at the windows as the failure is reported
};

struct RecordingServices
{
    RecordingStarter starter;
    RecordingLoader loader;
    RecordingReporter reporter;
    RecordingDesktop desktop;
    SystemServices services{starter, loader, reporter, desktop, QStringLiteral("/pictures")};
};

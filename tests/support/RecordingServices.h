// SPDX-License-Identifier: MIT
#pragma once

#include "app/system/FailureReporter.h"
#include "app/system/PictureLoader.h"
#include "app/system/ProgramStarter.h"
#include "app/system/SystemServices.h"

#include <QColor>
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
    std::optional<QString> start(const QString &programPath) override
    {
        started << programPath;
        return failure;
    }

    QStringList started;
    std::optional<QString> failure;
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
    void report(QWidget *window, const QString &message) override
    {
        windows << window;
        messages << message;
        if (onReport)
            onReport();
    }

    QList<QPointer<QWidget>> windows;
    QStringList messages;
    std::function<void()> onReport; // looks at the windows as the failure is reported
};

struct RecordingServices
{
    RecordingStarter starter;
    RecordingLoader loader;
    RecordingReporter reporter;
    SystemServices services{starter, loader, reporter, QStringLiteral("/pictures")};
};

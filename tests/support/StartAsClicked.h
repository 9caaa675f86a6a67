// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/ProgramStarter.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

// A start as a click makes it: the program's file resolved once, and what that gave started.
inline ProgramStarter::Start startAsClicked(ProgramStarter &starter, const QString &programPath,
                                            const QByteArray &startupId = {})
{
    return starter.start(starter.resolve(programPath), startupId);
}

// Files as a file manager drops them: their file: URLs.
inline QList<QUrl> droppedFiles(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// A start with files as a drop makes it: the program's file resolved once, and each start that
// gave started in turn; after looks at each before the next.
inline QList<ProgramStarter::Start>
startWithFiles(ProgramStarter &starter, const QString &programPath, const QList<QUrl> &files,
               const std::function<void(const ProgramStarter::Start &)> &after = {})
{
    QList<ProgramStarter::Start> starts;
    for (const ProgramStarter::Resolved &resolved : starter.resolveWithFiles(programPath, files)) {
        starts << starter.start(resolved);
        if (after)
            after(starts.constLast());
    }
    return starts;
}

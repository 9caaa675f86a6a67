// SPDX-License-Identifier: MIT
#include "app/desktop/FirstWindowRule.h"

#include <algorithm>

QList<QByteArray> FirstWindowRule::startsEndedBy(const Window &window, const QList<Start> &starts)
{
    const QByteArray &startupId =
        window.startupId.isEmpty() ? window.leaderStartupId : window.startupId;
    const auto named = [&](const Start &start) {
        return (start.pid > 0 && window.processes.contains(start.pid)) ||
               (!startupId.isEmpty() && startupId == start.id);
    };
    // The class speaks only for a window that names no start, by its process or its id: two
    // quick starts of one program must not end each other.
    const bool namesAStart = std::any_of(starts.cbegin(), starts.cend(), named);
    QList<QByteArray> ended;
    for (const Start &start : starts) {
        if (named(start) || (!namesAStart && classMatches(window.classNames, start.windowClass)))
            ended << start.id;
    }
    return ended;
}

bool FirstWindowRule::classMatches(const QStringList &classNames, const QString &windowClass)
{
    if (windowClass.isEmpty())
        return false;
    return std::any_of(classNames.cbegin(), classNames.cend(), [&](const QString &name) {
        return name.compare(windowClass, Qt::CaseInsensitive) == 0;
    });
}

QStringList FirstWindowRule::classNamesOf(const QByteArray &wmClass)
{
    QStringList names;
    for (const QByteArray &name : wmClass.split('\0').mid(0, 2)) {
        if (!name.isEmpty())
            names << QString::fromUtf8(name);
    }
    return names;
}

// SPDX-License-Identifier: MIT
#include "app/x11/WindowClassRule.h"

// Compares the name with the first two NUL-separated parts at most, which leaves out the empty
// part after the closing NUL; an empty name matches nothing.
bool WindowClassRule::matches(const QByteArray &wmClass, const QString &programName)
{
    if (programName.isEmpty())
        return false;
    const QList<QByteArray> names = wmClass.split('\0');
    for (qsizetype i = 0; i < qMin<qsizetype>(2, names.size()); ++i) {
        if (QString::fromUtf8(names.at(i)).compare(programName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

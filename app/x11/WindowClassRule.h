// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Whether a window's WM_CLASS names the started program, for windows that name no process of
// the start: the instance or the class equals the program's file name, ignoring case. Wine names
// a Windows program's windows after its .exe, toolkits after the program file.
class WindowClassRule
{
public:
    // wmClass is the property as it stands: the instance, a NUL, the class, a NUL.
    static bool matches(const QByteArray &wmClass, const QString &programName);
};

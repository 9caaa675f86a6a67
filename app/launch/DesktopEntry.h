// SPDX-License-Identifier: MIT
#pragma once

#include "app/launch/ProgramCommand.h"

#include <QByteArray>
#include <QCoreApplication>

// A desktop entry chosen as a slot's program, read as the desktop reads it (GLib's key file and
// shell word splitting), and turned into the command the desktop would start with no file to
// open. Kestrova starts that command itself, so that the start is Kestrova's own.
class DesktopEntry
{
    Q_DECLARE_TR_FUNCTIONS(DesktopEntry)

public:
    // file is the entry's absolute path, which %k gives; contents is what it holds. Programs
    // named without a folder are looked for on PATH. Gives the command, in the entry's Path,
    // or why nothing can be started, in words for the user.
    static ProgramCommand read(const QString &file, const QByteArray &contents);
};

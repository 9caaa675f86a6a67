// SPDX-License-Identifier: MIT
#pragma once

#include "app/launch/ProgramCommand.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QUrl>

// A desktop entry chosen as a slot's program, read as the desktop reads it (GLib's key file and
// shell word splitting), and turned into the command the desktop would start, with no file to
// open or with files. Kestrova starts that command itself, so that the start is Kestrova's own.
class DesktopEntry
{
    Q_DECLARE_TR_FUNCTIONS(DesktopEntry)

public:
    // file is the entry's absolute path, which %k gives; contents is what it holds. Programs
    // named without a folder are looked for on PATH. Gives the command, in the entry's Path,
    // or why nothing can be started, in words for the user.
    static ProgramCommand read(const QString &file, const QByteArray &contents);
    // The commands that open files, as the Exec line's one field code for them says: %f a file
    // a start, %F all in one, %u and %U the same with URLs (a local file as its file: URL), each
    // a word of its own. A single refused command where the entry cannot open them.
    static QList<ProgramCommand> read(const QString &file, const QByteArray &contents,
                                      const QList<QUrl> &files);
};

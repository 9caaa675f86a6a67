// SPDX-License-Identifier: MIT
#pragma once

#include "app/launch/ProgramCommand.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// A desktop entry chosen as a slot's program, read as the desktop reads it (GLib's key file and
// shell word splitting), and turned into the command the desktop would start with no file to
// open. Kestrova starts that command itself, so that the start is Kestrova's own.
class DesktopEntry
{
    Q_DECLARE_TR_FUNCTIONS(DesktopEntry)

public:
    // file is the entry's absolute path, which %k gives; contents is what it holds. Programs
    // named without a folder are looked for on PATH.
    static DesktopEntry read(const QString &file, const QByteArray &contents);

    // What it starts, in its Path; or why nothing can be started, in words for the user.
    const ProgramCommand &command() const { return m_command; }
    // The class its program's windows carry, if the entry says so.
    QString startupWMClass() const { return m_startupWMClass; }

private:
    explicit DesktopEntry(const ProgramCommand &command, const QString &startupWMClass = {})
        : m_command(command), m_startupWMClass(startupWMClass)
    {}
    static DesktopEntry refused(const QString &reason)
    {
        return DesktopEntry(ProgramCommand::refused(reason));
    }

    ProgramCommand m_command;
    QString m_startupWMClass;
};

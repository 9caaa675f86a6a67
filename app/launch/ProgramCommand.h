// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>

// How a slot's program path becomes a program to execute. The text names one file, taken as
// it stands: never split into words and never given to a shell. A desktop entry's file gives
// the command its Exec line holds (DesktopEntry).
class ProgramCommand
{
    Q_DECLARE_TR_FUNCTIONS(ProgramCommand)

public:
    // findWine gives the Wine program that runs Windows programs, or nothing when there is
    // none; it is asked only for a Windows program.
    static ProgramCommand resolve(const QString &programPath,
                                  const std::function<QString()> &findWine);

    bool ok() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    QString program() const { return m_program; }
    QStringList arguments() const { return m_arguments; }
    // Where the program starts; empty for Kestrova's own current folder.
    QString folder() const { return m_folder; }
    // The class the program's windows carry, where a desktop entry says it (StartupWMClass).
    QString startupWMClass() const { return m_startupWMClass; }

    // The commands resolve gives; DesktopEntry makes them too.
    static ProgramCommand starting(const QString &program, const QStringList &arguments = {},
                                   const QString &folder = {}, const QString &startupWMClass = {});
    static ProgramCommand refused(const QString &reason);

private:
    QString m_program;
    QStringList m_arguments;
    QString m_folder;
    QString m_startupWMClass;
    QString m_failure;
};

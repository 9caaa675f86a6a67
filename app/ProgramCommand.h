#pragma once

#include <QString>
#include <QStringList>

// How a slot's command line becomes a program to execute. The text names one file, taken as
// it stands: never split into words and never given to a shell.
class ProgramCommand
{
public:
    // wine is the Wine program that runs Windows programs; empty when there is none.
    static ProgramCommand resolve(const QString &commandLine, const QString &wine);

    bool ok() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    QString program() const { return m_program; }
    QStringList arguments() const { return m_arguments; }

private:
    static ProgramCommand run(const QString &program, const QStringList &arguments = {});
    static ProgramCommand refuse(const QString &reason);

    QString m_program;
    QStringList m_arguments;
    QString m_failure;
};

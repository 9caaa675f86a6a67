// SPDX-License-Identifier: MIT
#pragma once

#include "app/slots/SlotTexts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

// Kestrova's options: slots filled from the command line, the memory the user turns on, and the
// conventions (--help, --version). It reads them twice: once before a display is opened, so that
// help and a bad slot need none, with the options that Qt takes for itself still among them;
// then, once Qt has taken those, refusing whatever is left that it does not know.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum class Pass { QtOptionsAmong, QtOptionsTaken };
    enum class Outcome { Run, Help, Version, Refused };

    CommandLine();

    Outcome read(const QStringList &arguments, Pass pass);
    const SlotTable &slots() const { return m_slots; }
    bool remember() const { return m_remember; }
    // Why the command line was refused, for standard error.
    QString error() const { return m_error; }
    QString helpText() const { return m_parser.helpText(); }

    // The command line as the program was given it.
    static QStringList argumentsOf(int argc, char **argv);
    // Writes the outcome's text (help, version, or the error and a hint) and gives the exit status.
    int answer(Outcome outcome) const;

private:
    bool readSlotValues(const QCommandLineOption &option, std::optional<QString> SlotTexts::*field);

    QCommandLineParser m_parser;
    QCommandLineOption m_slotOption;
    QCommandLineOption m_nameOption;
    QCommandLineOption m_rememberOption;
    SlotTable m_slots{};
    bool m_remember = false;
    QString m_error;
};

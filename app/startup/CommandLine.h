// SPDX-License-Identifier: MIT
#pragma once

#include "app/slots/SlotTexts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <array>
#include <vector>

// Kestrova's options: slots filled from the command line, the memory the user turns on, and the
// conventions (--help, --version). They are read before a display is opened, so that help and a
// bad slot need none, and taken out of what Qt reads: Qt takes "--name" for X11's "-name".
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum class Outcome { Run, Help, Version, Refused };

    CommandLine();

    // Reads Kestrova's own options; the others are left for Qt.
    Outcome read(int argc, char **argv);
    const SlotTable &slots() const { return m_slots; }
    bool remember() const { return m_remember; }
    // The program's name and the arguments that are not Kestrova's, as given, for Qt.
    const std::vector<char *> &forQt() const { return m_forQt; }
    // What is left once Qt has taken its own options must be nothing: an unknown option or a
    // stray word is refused.
    Outcome refuseLeftovers(const QStringList &leftByQt);
    // Why the command line was refused, for standard error.
    QString error() const { return m_error; }
    QString helpText() const { return m_parser.helpText(); }

    // Writes the outcome's text (help, version, or the error and a hint) and gives the exit status.
    int answer(Outcome outcome) const;

private:
    bool readSlotValues(const QCommandLineOption &option, std::optional<QString> SlotTexts::*field);
    // Kestrova's options, each taken out of what Qt reads.
    std::array<const QCommandLineOption *, 5> ownOptions() const;
    // How many arguments from argv[i] on are one of Kestrova's options: 0, 1, or 2 with a value.
    int ownOptionAt(int argc, char **argv, int i) const;

    QCommandLineParser m_parser;
    QCommandLineOption m_helpOption;
    QCommandLineOption m_versionOption;
    QCommandLineOption m_slotOption;
    QCommandLineOption m_nameOption;
    QCommandLineOption m_rememberOption;
    SlotTable m_slots{};
    bool m_remember = false;
    std::vector<char *> m_forQt;
    QString m_error;
};

// SPDX-License-Identifier: MIT
#include "app/startup/CommandLine.h"

#include "app/slots/SlotMemory.h"

#include <QFile>

#include <cstdio>

CommandLine::CommandLine()
    : m_slotOption(QStringLiteral("slot"),
                   tr("Fills slot K (1 to 6, top to bottom) with the program PROGRAM, as its "
                      "settings window would; a click or Alt+K starts it."),
                   tr("K=PROGRAM")),
      m_nameOption(QStringLiteral("name"),
                   tr("Gives slot K the emulator name NAME, which chooses its picture."),
                   tr("K=NAME")),
      m_rememberOption(QStringLiteral("remember"),
                       tr("Fills the slots from %1 at start, and writes each slot there when "
                          "\"OK\" confirms it.")
                           .arg(SlotMemory::fileOfThisUser()))
{
    m_parser.setApplicationDescription(
        tr("Kestrova: six slots, each starting an emulator with a click.\n\n"
           "Kestrova starts with its slots empty and writes nothing, unless asked to:\n"
           "  kestrova --slot 1=/usr/games/mgba-qt --name 1=vgs \\\n"
           "           --slot 2=\"/opt/my games/fceux\" --name 2=pec\n"
           "To keep such a setup, put the command in the Exec line of a desktop entry of your "
           "own, in ~/.local/share/applications/ (a menu entry) or ~/.config/autostart/ (started "
           "at login); there a path with blanks goes in double quotes and a %% is written %%%%. "
           "Or start Kestrova with --remember."));
    // "-stylesheet" is one of Qt's options, not -s -t -y -l -e -s -h ...
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    m_parser.addOptions({m_slotOption, m_nameOption, m_rememberOption});
}

QStringList CommandLine::argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments += QFile::decodeName(argv[i]);
    return arguments;
}

CommandLine::Outcome CommandLine::read(const QStringList &arguments, Pass pass)
{
    m_slots = {};
    m_error.clear();
    const bool parsed = m_parser.parse(arguments);
    if (m_parser.isSet(QStringLiteral("help")) || m_parser.isSet(QStringLiteral("help-all")))
        return Outcome::Help;
    if (m_parser.isSet(QStringLiteral("version")))
        return Outcome::Version;
    // Before Qt has taken its own options (-platform, -display, ...) they are unknown here.
    const bool onlyUnknown =
        pass == Pass::QtOptionsAmong && !m_parser.unknownOptionNames().isEmpty();
    if (!parsed && !onlyUnknown) {
        m_error = m_parser.errorText();
        return Outcome::Refused;
    }
    if (pass == Pass::QtOptionsTaken && !m_parser.positionalArguments().isEmpty()) {
        m_error = tr("Unexpected argument \"%1\": a slot's program is given with --slot K=PROGRAM.")
                      .arg(m_parser.positionalArguments().constFirst());
        return Outcome::Refused;
    }
    if (!readSlotValues(m_slotOption, &SlotTexts::program) ||
        !readSlotValues(m_nameOption, &SlotTexts::name))
        return Outcome::Refused;
    m_remember = m_parser.isSet(m_rememberOption);
    return Outcome::Run;
}

bool CommandLine::readSlotValues(const QCommandLineOption &option,
                                 std::optional<QString> SlotTexts::*field)
{
    const QString name = QStringLiteral("--") + option.names().constFirst();
    for (const QString &value : m_parser.values(option)) {
        const qsizetype equals = value.indexOf(u'=');
        if (equals < 0) {
            m_error = tr("%1 \"%2\" has no \"=\": give it as %1 %3.")
                          .arg(name, value, option.valueName());
            return false;
        }
        // The slot's text is everything after the first "=", blanks and further "=" included.
        const QString number = value.left(equals);
        bool isNumber = false;
        const int slot = number.toInt(&isNumber);
        if (!isNumber || slot < 1 || slot > SlotTexts::slotCount ||
            number != QString::number(slot)) {
            m_error = tr("%1 \"%2\": \"%3\" is no slot; the slots are 1 to %4.")
                          .arg(name, value, number)
                          .arg(SlotTexts::slotCount);
            return false;
        }
        std::optional<QString> &text = m_slots[static_cast<std::size_t>(slot - 1)].*field;
        if (text) {
            m_error = tr("%1 is given twice for slot %2.").arg(name).arg(slot);
            return false;
        }
        text = value.mid(equals + 1);
        // Qt holds text, not bytes: a file name that is no UTF-8 would name another file.
        if (field == &SlotTexts::program && text->contains(QChar::ReplacementCharacter)) {
            m_error = tr("%1 \"%2\": the program's file name is not UTF-8 text, which Kestrova "
                         "cannot hold.")
                          .arg(name, value);
            return false;
        }
        if (field == &SlotTexts::program && text->isEmpty()) {
            m_error = tr("%1 \"%2\" names no program.").arg(name, value);
            return false;
        }
    }
    return true;
}

int CommandLine::answer(Outcome outcome) const
{
    switch (outcome) {
    case Outcome::Run:
        return 0;
    case Outcome::Help:
        std::fputs(qUtf8Printable(helpText()), stdout);
        return 0;
    case Outcome::Version:
        std::puts("Kestrova " KESTROVA_VERSION);
        return 0;
    case Outcome::Refused:
        std::fprintf(stderr, "kestrova: %s\nTry \"kestrova --help\" for more information.\n",
                     qUtf8Printable(m_error));
        return 2;
    }
    return 2;
}

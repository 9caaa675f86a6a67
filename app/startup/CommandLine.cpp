// SPDX-License-Identifier: MIT
#include "app/startup/CommandLine.h"

#include "app/slots/SlotMemory.h"
#include "app/text/VisibleText.h"

#include <QFile>

#include <cstdio>

// Splits the command line in two: Kestrova's own options go to a QCommandLineParser, the rest is
// kept for Qt in its original order. The constructor registers the options that ownOptions lists,
// and ownOptionAt sorts the arguments by the same list. read must come first, since it fills the
// slots, the remember flag and the arguments for Qt that the accessors hand out; refuseLeftovers
// follows once Qt has removed its own options. Both leave the reason for a refusal in m_error,
// which answer prints.
CommandLine::CommandLine()
    : m_helpOption({QStringLiteral("h"), QStringLiteral("help")}, tr("Shows this help.")),
      m_versionOption({QStringLiteral("v"), QStringLiteral("version")},
                      tr("Shows Kestrova's version.")),
      m_slotOption(QStringLiteral("slot"),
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
        tr("Kestrova: six slots, each starting an emulator with a click.\n"
           "\n"
           "Kestrova starts with its slots empty and writes nothing, unless asked to:\n"
           "  kestrova --slot 1=/usr/games/mgba-qt --name 1=vgs \\\n"
           "           --slot 2=\"/opt/my games/fceux\" --name 2=pec\n"
           "To keep such a setup, put that command in the Exec line of a desktop entry of\n"
           "your own: in ~/.local/share/applications/ it is a menu entry, in\n"
           "~/.config/autostart/ it starts at login. There a path with blanks goes in\n"
           "double quotes, and a % is written %%. Or start Kestrova with --remember."));
    // "-stylesheet" is one of Qt's options, not -s -t -y -l -e -s -h ...
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Qt's own --help-all would list options that only X11 and Wayland sessions take.
    for (const QCommandLineOption *option : ownOptions())
        m_parser.addOption(*option);
}

// An option missing here is neither parsed nor kept from Qt. The array's size must match the list:
// a spare element would be a null pointer, which the loops over it dereference.
std::array<const QCommandLineOption *, 5> CommandLine::ownOptions() const
{
    return {&m_helpOption, &m_versionOption, &m_slotOption, &m_nameOption, &m_rememberOption};
}

int CommandLine::ownOptionAt(int argc, char **argv, int i) const
{
    // "-slot" is "--slot", as for Qt's own options.
    QString word = QFile::decodeName(argv[i]);
    if (!word.startsWith(u'-') || word == QStringLiteral("-") || word == QStringLiteral("--"))
        return 0;
    word.remove(0, word.startsWith(QStringLiteral("--")) ? 2 : 1);
    const qsizetype equals = word.indexOf(u'=');
    // Without a "=" equals is -1, and left(-1) gives the whole word, so "--slot=1=/a" and "--slot"
    // both yield "slot".
    const QString name = word.left(equals);
    for (const QCommandLineOption *option : ownOptions()) {
        if (!option->names().contains(name))
            continue;
        // "--slot 1=/a" takes 2 arguments; "--slot=1=/a" and "--help" take 1. A "--slot" at the
        // very end also counts as 1, which leaves the parser to report the missing value.
        const bool valueFollows = !option->valueName().isEmpty() && equals < 0 && i + 1 < argc;
        return valueFollows ? 2 : 1;
    }
    return 0;
}

CommandLine::Outcome CommandLine::read(int argc, char **argv)
{
    m_slots = {};
    m_error.clear();
    // The pointers are argv's own, not copies of the texts, so argv must outlive them. With argc 0
    // there is no program name to take.
    m_forQt.assign(argv, argv + std::min(argc, 1));
    QStringList own = {QStringLiteral("kestrova")};
    for (int i = 1; i < argc; ++i) {
        const int taken = ownOptionAt(argc, argv, i);
        if (taken == 0) {
            m_forQt.push_back(argv[i]);
            continue;
        }
        // From "kestrova --slot 1=/a -platform xcb", own gets "--slot" and "1=/a", while m_forQt
        // gets the program name, "-platform" and "xcb".
        for (int j = i; j < i + taken; ++j)
            own += QFile::decodeName(argv[j]);
        i += taken - 1;
    }

    if (!m_parser.parse(own)) {
        m_error = m_parser.errorText();
        return Outcome::Refused;
    }
    // Tested before the slot values are read, so "--help --slot 9=/a" shows the help and no error.
    if (m_parser.isSet(m_helpOption))
        return Outcome::Help;
    if (m_parser.isSet(m_versionOption))
        return Outcome::Version;
    if (!readSlotValues(m_slotOption, &SlotTexts::program) ||
        !readSlotValues(m_nameOption, &SlotTexts::name))
        return Outcome::Refused;
    m_remember = m_parser.isSet(m_rememberOption);
    return Outcome::Run;
}

CommandLine::Outcome CommandLine::refuseLeftovers(const QStringList &leftByQt)
{
    if (leftByQt.size() <= 1)
        return Outcome::Run;
    const QString first = VisibleText::of(leftByQt.at(1));
    m_error = first.startsWith(u'-')
                  ? tr("Unknown option \"%1\".").arg(first)
                  : tr("Unexpected argument \"%1\": a slot's program is given with --slot "
                       "K=PROGRAM.")
                        .arg(first);
    return Outcome::Refused;
}

bool CommandLine::readSlotValues(const QCommandLineOption &option,
                                 std::optional<QString> SlotTexts::*field)
{
    const QString name = QStringLiteral("--") + option.names().constFirst();
    for (const QString &value : m_parser.values(option)) {
        const qsizetype equals = value.indexOf(u'=');
        const QString quoted = VisibleText::of(value);
        if (equals < 0) {
            m_error = tr("%1 \"%2\" has no \"=\": give it as %1 %3.")
                          .arg(name, quoted, option.valueName());
            return false;
        }
        // The slot's text is everything after the first "=", blanks and further "=" included.
        const QString number = value.left(equals);
        bool isNumber = false;
        const int slot = number.toInt(&isNumber);
        if (!isNumber || slot < 1 || slot > SlotTexts::slotCount ||
            number != QString::number(slot)) {
            m_error = tr("%1 \"%2\": \"%3\" is no slot; the slots are 1 to %4.")
                          .arg(name, quoted, VisibleText::of(number))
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
                          .arg(name, quoted);
            return false;
        }
        if (field == &SlotTexts::program && text->isEmpty()) {
            m_error = tr("%1 \"%2\" names no program.").arg(name, quoted);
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
    // Reached only by a value outside the enumeration, since each case above returns.
    return 2;
}

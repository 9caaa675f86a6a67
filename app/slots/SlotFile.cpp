// SPDX-License-Identifier: MIT
#include "app/slots/SlotFile.h"

#include "app/text/VisibleText.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Shared by read and write, so that what one writes the other finds; a changed text turns the
// lines of existing files into unknown keys.
const QString programKey = QStringLiteral("program");
const QString nameKey = QStringLiteral("name");

// One pass over the value, so a backslash added here is not escaped again. A backslash followed by
// the letter n is written as two backslashes and an n, and so does not come back as a line break.
QString escaped(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            text += QStringLiteral("\\\\");
        else if (c == u'\n')
            text += QStringLiteral("\\n");
        else if (c == u'\r')
            text += QStringLiteral("\\r");
        else
            text += c;
    }
    return text;
}

// The value with its escapes undone; empty with the bad escape in badEscape when one is unknown.
std::optional<QString> unescaped(QStringView value, QString &badEscape)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            text += value[i];
            continue;
        }
        // A backslash that ends the value has no next character; the null one matches no escape,
        // and badEscape is then the backslash alone.
        const QChar next = i + 1 < value.size() ? value[i + 1] : QChar();
        if (next == u'\\')
            text += u'\\';
        else if (next == u'n')
            text += u'\n';
        else if (next == u'r')
            text += u'\r';
        else {
            badEscape = value.mid(i, 2).toString();
            return std::nullopt;
        }
        // Steps over the escape's second character, so that in "\\n" the second backslash does not
        // begin another escape.
        ++i;
    }
    return text;
}

} // namespace

SlotFile::Reading SlotFile::read(QByteArrayView text)
{
    static const QRegularExpression sectionPattern(QStringLiteral("^\\[Slot ([1-6])\\]$"));
    Reading reading;
    SlotTexts *slot = nullptr;
    int slotNumber = 0;
    // Tells apart the two reasons for a null slot: no section yet, where a key line is a problem,
    // and a refused section, whose heading was already reported.
    bool skippingSection = false;
    // Kept apart from the slots, since a section without a readable key leaves its slot as empty
    // as no section does.
    std::array<bool, SlotTexts::slotCount> seen{};
    int lineNumber = 0;
    const auto problem = [&](const QString &what) {
        // The text goes in last: it may quote the file, and a "%2" in it would otherwise be taken
        // for the placeholder.
        reading.problems += tr("line %1: %2").arg(lineNumber).arg(what);
    };

    // Split before decoding, so that bad bytes cost only their own line. Blank lines and comments
    // count too, which keeps the numbers those of a text editor.
    for (QByteArray &rawLine : text.toByteArray().split('\n')) {
        ++lineNumber;
        // A file edited on Windows ends its lines with CR LF; a CR in a value is always escaped.
        if (rawLine.endsWith('\r'))
            rawLine.chop(1);
        // Stateless, so a character cut off at the line's end is an error and not kept for more
        // input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder(rawLine);
        if (decoder.hasError()) {
            problem(tr("it is not UTF-8 text"));
            continue;
        }
        if (line.trimmed().isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;

        if (line.startsWith(u'[')) {
            // Let go before the heading is checked; otherwise a refused section's keys would land
            // in the slot above it.
            slot = nullptr;
            skippingSection = true;
            const QRegularExpressionMatch match = sectionPattern.match(line);
            if (!match.hasMatch()) {
                problem(tr("\"%1\" is no slot's section (\"[Slot 1]\" to \"[Slot 6]\"); its lines "
                           "are skipped")
                            .arg(VisibleText::of(line)));
                continue;
            }
            slotNumber = match.captured(1).toInt();
            // The pattern admits only 1 to 6, so the index is 0 to 5; a larger slotCount needs a
            // wider pattern.
            const auto index = static_cast<std::size_t>(slotNumber - 1);
            if (seen[index]) {
                problem(tr("slot %1 has a second section; its lines are skipped").arg(slotNumber));
                continue;
            }
            seen[index] = true;
            slot = &reading.slots[index];
            skippingSection = false;
            continue;
        }
        if (skippingSection)
            continue;

        // The first "=" divides the line: "program=/opt/a=b" gives the value "/opt/a=b". The key
        // is not trimmed, so "program =" is unknown.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            problem(
                tr("\"%1\" is neither a section nor a key=value line").arg(VisibleText::of(line)));
            continue;
        }
        if (!slot) {
            problem(tr("it comes before the first slot's section"));
            continue;
        }
        const QString key = line.left(equals);
        std::optional<QString> *field = key == programKey ? &slot->program
                                        : key == nameKey  ? &slot->name
                                                          : nullptr;
        if (!field) {
            problem(tr("\"%1\" is no key of a slot (\"program\" or \"name\")")
                        .arg(VisibleText::of(key)));
            continue;
        }
        // An empty value, as in "name=", counts as the first; a line with a bad escape does not,
        // and a later one can still fill the field.
        if (field->has_value()) {
            problem(tr("slot %1 has a second \"%2\"; the first is kept").arg(slotNumber).arg(key));
            continue;
        }
        QString badEscape;
        std::optional<QString> value = unescaped(QStringView(line).mid(equals + 1), badEscape);
        if (!value) {
            problem(tr("\"%1\" is no escape (\"\\\\\", \"\\n\" or \"\\r\")")
                        .arg(VisibleText::of(badEscape)));
            continue;
        }
        *field = std::move(value);
    }
    return reading;
}

QByteArray SlotFile::write(const SlotTable &slots)
{
    QString text = QStringLiteral("# Kestrova's slots, kept because it runs with --remember: each "
                                  "slot\n# is written here when \"OK\" confirms it.\n");
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const SlotTexts &slot = slots[i];
        if (slot.isEmpty())
            continue;
        text += QStringLiteral("\n[Slot %1]\n").arg(i + 1);
        // Tests for presence, not for text: an empty text is written as "program=" and read back
        // as empty, while one left out stays out.
        if (slot.program)
            text += programKey + u'=' + escaped(*slot.program) + u'\n';
        if (slot.name)
            text += nameKey + u'=' + escaped(*slot.name) + u'\n';
    }
    return text.toUtf8();
}

// SPDX-License-Identifier: MIT
#include "app/x11/StartupMessage.h"

// Writes a startup message as text, reads one back, and finds a field by key. text() puts each
// value in quotes and escapes backslashes and quotes in it; parse() undoes this in one pass from
// left to right. Fields keep their order and a repeated key stays in the list, where value() finds
// the first.
QString StartupMessage::value(const QByteArray &key) const
{
    for (const auto &[name, value] : fields) {
        if (name == key)
            return value;
    }
    return {};
}

QByteArray StartupMessage::text() const
{
    QByteArray text = kind + ':';
    for (const auto &[name, value] : fields) {
        QByteArray quoted = value.toUtf8();
        // Backslashes come first: the other way round, the one just put before a quote would be
        // doubled and the quote would end the value.
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        text += ' ' + name + "=\"" + quoted + '"';
    }
    return text;
}

std::optional<StartupMessage> StartupMessage::parse(const QByteArray &text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0 || text.left(colon).contains(' '))
        return std::nullopt;
    StartupMessage message{text.left(colon), {}};
    const qsizetype end = text.size();
    qsizetype at = colon + 1;
    for (;;) {
        while (at < end && text.at(at) == ' ')
            ++at;
        if (at == end)
            return message;
        const qsizetype equals = text.indexOf('=', at);
        const QByteArray key = text.mid(at, equals - at);
        if (equals < 0 || key.isEmpty() || key.contains(' '))
            return std::nullopt;
        QByteArray value;
        bool quoted = false;
        // Quotes may open and close inside a value: a" b"c reads as a bc.
        for (at = equals + 1; at < end && (quoted || text.at(at) != ' '); ++at) {
            const char c = text.at(at);
            if (c == '\\' && at + 1 < end)
                value += text.at(++at);
            else if (c == '"')
                quoted = !quoted;
            else
                value += c;
        }
        if (quoted)
            return std::nullopt;
        message.fields.append({key, QString::fromUtf8(value)});
    }
}

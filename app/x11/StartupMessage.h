// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A startup notification message as the freedesktop protocol writes it: "new: ID="..." NAME=...".
// Kestrova quotes every value, with a backslash before " and \; a reader takes unquoted values up
// to a space as well.
struct StartupMessage
{
    QByteArray kind; // "new", "change", "remove"
    QList<std::pair<QByteArray, QString>> fields;

    // The field's value, or a null string where the message has none.
    QString value(const QByteArray &key) const;
    QByteArray text() const;
    // Nothing for text that is not a message: no kind, a key without a value, an open quote.
    static std::optional<StartupMessage> parse(const QByteArray &text);
};

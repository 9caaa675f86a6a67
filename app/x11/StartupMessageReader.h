// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>

// Puts together the messages other clients send to the root window: each comes in pieces of 20
// bytes, the first marked as a beginning, all from one window, and ends at a NUL.
class StartupMessageReader
{
public:
    // A whole message once its last piece is in. A sender's piece without a beginning is
    // dropped, and a message longer than any real one is given up.
    std::optional<QByteArray> add(quint32 sender, bool beginning, const char (&piece)[20]);

private:
    QHash<quint32, QByteArray> m_partial;
};

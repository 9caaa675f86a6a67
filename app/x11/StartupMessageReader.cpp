// SPDX-License-Identifier: MIT
#include "app/x11/StartupMessageReader.h"

namespace {

// Collects each sender's pieces in a buffer of its own until one holds a NUL, then hands the bytes
// over and drops the buffer.
constexpr qsizetype longest = 4096;
constexpr qsizetype pieceSize = 20;

} // namespace

std::optional<QByteArray> StartupMessageReader::add(quint32 sender, bool beginning,
                                                    const char (&piece)[20])
{
    // A new beginning replaces what an unfinished message left behind.
    if (beginning)
        m_partial.insert(sender, {});
    const auto partial = m_partial.find(sender);
    if (partial == m_partial.end())
        return std::nullopt;
    const qsizetype length = qsizetype(qstrnlen(piece, pieceSize));
    partial->append(piece, length);
    // A full piece has no NUL, so a 40-byte text ends only with a third, empty piece.
    if (length == pieceSize) {
        if (partial->size() > longest)
            m_partial.erase(partial);
        return std::nullopt;
    }
    QByteArray message = *partial;
    m_partial.erase(partial);
    return message;
}

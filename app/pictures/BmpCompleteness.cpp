// SPDX-License-Identifier: MIT
#include "app/pictures/BmpCompleteness.h"

#include <QtEndian>
#include <QtNumeric>

#include <cstdlib>
#include <limits>

namespace {

// Works out from a BMP's header how many bytes the file must hold, and compares that with its
// size. check reads the little-endian fields at fixed offsets through field, which tests no
// bounds, so each size test has to come before the reads it covers. The end of the pixel data is
// computed for uncompressed layouts and taken from the header's declared length for the others;
// extra bytes after it are accepted.
template <typename T> T field(const QByteArray &header, qsizetype offset)
{
    return qFromLittleEndian<T>(header.constData() + offset);
}

} // namespace

QString BmpCompleteness::check(const QByteArray &header, qint64 fileSize)
{
    constexpr qsizetype fileHeader = 14;
    if (header.size() < fileHeader + 4)
        return tr("The picture file is cut short: its header is incomplete");

    const quint32 pixelOffset = field<quint32>(header, 10);
    const quint32 infoSize = field<quint32>(header, 14);

    qint64 width = 0;
    qint64 height = 0;
    quint16 bitsPerPixel = 0;
    quint32 compression = 0;
    quint32 imageSize = 0;
    // This header has 16-bit sizes and no compression field, so compression stays 0 and the rows
    // count as uncompressed.
    if (infoSize == 12) { // OS/2 header
        if (header.size() < fileHeader + 12)
            return tr("The picture file is cut short: its header is incomplete");
        width = field<quint16>(header, 18);
        height = field<quint16>(header, 20);
        bitsPerPixel = field<quint16>(header, 24);
    } else {
        if (header.size() < fileHeader + 40)
            return tr("The picture file is cut short: its header is incomplete");
        width = field<qint32>(header, 18);
        // A negative height marks rows stored from the top down; only their number matters here.
        height = std::llabs(field<qint32>(header, 22));
        bitsPerPixel = field<quint16>(header, 28);
        compression = field<quint32>(header, 30);
        imageSize = field<quint32>(header, 34);
    }

    constexpr quint32 uncompressed = 0, bitfields = 3, alphaBitfields = 6;
    qint64 needed = 0;
    if (compression == uncompressed || compression == bitfields || compression == alphaBitfields) {
        if (width < 0)
            return {}; // Qt refuses these itself
        // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4
        // gives 12 bytes.
        const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        // A hostile header can declare more bytes than a qint64 holds: no file has that many.
        qint64 pixelBytes = 0;
        if (qMulOverflow(rowBytes, height, &pixelBytes) ||
            qAddOverflow(qint64(pixelOffset), pixelBytes, &needed))
            needed = std::numeric_limits<qint64>::max();
    } else {
        // Run-length data has no fixed size; the header may still say how long it is.
        needed = qint64(pixelOffset) + imageSize;
    }

    if (needed > fileSize)
        return tr("The picture file is cut short: it holds %1 bytes of the %2 its header declares")
            .arg(fileSize)
            .arg(needed);
    return {};
}

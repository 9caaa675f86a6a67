// SPDX-License-Identifier: MIT
// Fuzzes the BMP header check with any header and any file size.
#include "app/pictures/BmpCompleteness.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input is the file itself; a trailing 8 bytes also try a file size that lies.
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray header = file.left(BmpCompleteness::headerBytes);

    const QString asIs = BmpCompleteness::check(header, file.size());
    if (size >= 8) {
        qint64 claimed;
        std::memcpy(&claimed, data + size - 8, 8);
        BmpCompleteness::check(header, claimed);
    }

    // A file that passes holds every pixel byte its header declares: growing it keeps it
    // passing, and a header cut short never passes.
    if (asIs.isEmpty()) {
        if (!BmpCompleteness::check(header, file.size() + 1).isEmpty())
            std::abort();
        if (header.size() < 18 ||
            (header.size() < 54 && qFromLittleEndian<quint32>(header.constData() + 14) != 12))
            std::abort();
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// Fuzzes the reader of the remembered slots on any file: it never crashes, keeps only slots it
// could read, and what it kept is written and read back as it was, with no line found wrong.
#include "app/slots/SlotFile.h"
#include "app/text/VisibleText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    const SlotFile::Reading reading = SlotFile::read(text);

    // One problem at most a line, each naming its line, with nothing left in it that would not
    // show as itself.
    if (reading.problems.size() > std::count(text.begin(), text.end(), '\n') + 1)
        std::abort();
    for (const QString &problem : reading.problems)
        if (!problem.startsWith(QStringLiteral("line ")) || VisibleText::of(problem) != problem)
            std::abort();

    const QByteArray written = SlotFile::write(reading.slots);
    const SlotFile::Reading again = SlotFile::read(written);
    if (!again.problems.isEmpty() || again.slots != reading.slots)
        std::abort();
    // Written once, the file is the same however often it is read and written.
    if (SlotFile::write(again.slots) != written)
        std::abort();
    return 0;
}

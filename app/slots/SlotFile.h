// SPDX-License-Identifier: MIT
#pragma once

#include "app/slots/SlotTexts.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

// The text of the file that remembers the slots: a section a slot, a key a field.
//   [Slot 2]
//   program=/usr/games/fceux
//   name=vgs
// A value is the rest of its line, blanks and "=" included; "\\", "\n" and "\r" stand for a
// backslash and the line breaks a file name may hold.
class SlotFile
{
    Q_DECLARE_TR_FUNCTIONS(SlotFile)

public:
    struct Reading
    {
        SlotTable slots{};
        // One entry a line that could not be read, "line N: what is wrong"; its slot keeps the
        // lines that could.
        QStringList problems;
    };

    static Reading read(QByteArrayView text);
    static QByteArray write(const SlotTable &slots);
};

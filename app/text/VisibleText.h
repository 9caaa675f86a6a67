// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

// Text from outside, a file's line or a file name, as a message quotes it: a character that
// would not show as itself (a control, a NUL, a bidi or other format character, a lone
// surrogate) stands as its C-style escape, "\0", "\t", "\x1b", "\u202e", so that the message
// box and standard error show the same and neither is cut short, recoloured or reordered.
class VisibleText
{
public:
    static QString of(QStringView text);
};

// SPDX-License-Identifier: MIT
#include "app/text/VisibleText.h"

#include <string_view>

namespace {

bool showsAsItself(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

QString escaped(char32_t c)
{
    // C's own letters for U+0000 to U+000D, where C has one.
    constexpr std::string_view letters = "0      abtnvfr";
    if (c < letters.size() && letters[c] != ' ')
        return u'\\' + QChar(letters[c]);
    const auto hex = [c](int digits) {
        return QStringLiteral("%1").arg(uint(c), digits, 16, QChar(u'0'));
    };
    if (c <= 0xff)
        return QStringLiteral("\\x") + hex(2);
    if (c <= 0xffff)
        return QStringLiteral("\\u") + hex(4);
    return QStringLiteral("\\U") + hex(8);
}

} // namespace

QString VisibleText::of(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        if (showsAsItself(c))
            shown += text.mid(i, units);
        else
            shown += escaped(c);
        i += units - 1;
    }
    return shown;
}

// SPDX-License-Identifier: MIT
#include "support/TestMain.h"

#include "app/text/VisibleText.h"

using namespace Qt::StringLiterals;

// Runs VisibleText::of() over a table: Qt Test calls the test slot once for each row of the _data
// slot, so a new case needs only a new row.
class TestVisibleText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachHiddenCharacterStandsAsItsEscape_data();
    void eachHiddenCharacterStandsAsItsEscape();
};

void TestVisibleText::eachHiddenCharacterStandsAsItsEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ordinary, backslashes and quotes kept")
        << u"/opt/my games/a=b \\n \"x\""_s << u"/opt/my games/a=b \\n \"x\""_s;
    QTest::newRow("letters of every script, marks and emoji kept")
        << u"pe\u0301c \u05d0\u05d1 \uff50 \U0001f3ae\u00a0!"_s
        << u"pe\u0301c \u05d0\u05d1 \uff50 \U0001f3ae\u00a0!"_s;
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once.
    QTest::newRow("C's own escapes")
        << QString::fromLatin1("\0\a\b\t\n\v\f\r", 8) << u"\\0\\a\\b\\t\\n\\v\\f\\r"_s;
    QTest::newRow("other controls, DEL and C1")
        << u"\x1b[0m\x7f\u0085"_s << u"\\x1b[0m\\x7f\\x85"_s;
    QTest::newRow("bidi and other format characters")
        << u"a\u202eb\u2066c\u200fd\ufeffe\u00adf"_s
        << u"a\\u202eb\\u2066c\\u200fd\\ufeffe\\xadf"_s;
    QTest::newRow("line and paragraph separators") << u"a\u2028b\u2029"_s << u"a\\u2028b\\u2029"_s;
    QTest::newRow("a format character beyond the BMP") << u"x\U000e0001"_s << u"x\\U000e0001"_s;
    // Put together from QChars, since a literal cannot name a surrogate; DC00 before D800 forms no
    // pair, so each is escaped alone.
    QTest::newRow("lone and reversed surrogates")
        << u"a"_s + QChar(0xd83d) + u"b"_s + QChar(0xdc00) + QChar(0xd800)
        << u"a\\ud83db\\udc00\\ud800"_s;
}

void TestVisibleText::eachHiddenCharacterStandsAsItsEscape()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(VisibleText::of(text), shown);
    // Backslashes pass unchanged, so escaped text is not escaped twice.
    QCOMPARE(VisibleText::of(shown), shown);
}

KESTROVA_TEST_MAIN(TestVisibleText)
#include "tst_visibletext.moc"

// SPDX-License-Identifier: MIT
#include "app/x11/StartupMessage.h"
#include "app/x11/StartupMessageReader.h"
#include "app/x11/WindowClassRule.h"

#include <QTest>

#include <cstring>

using Fields = QList<std::pair<QByteArray, QString>>;

namespace {

// The message as the pieces of 20 bytes its sender sends, the NUL included.
QList<QByteArray> pieces(const QByteArray &message)
{
    // The NUL counts towards the length: a message of exactly 20 bytes makes 21 and needs a second
    // piece, which is a NUL and 19 more of padding.
    const QByteArray bytes = message + '\0';
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += 20)
        pieces << bytes.mid(at, 20).leftJustified(20, '\0');
    return pieces;
}

// Passes one piece to the reader, which takes exactly 20 bytes. Padding first keeps memcpy inside
// the array for short pieces such as "stray piece". The result holds a message once it is whole,
// else nothing.
std::optional<QByteArray> add(StartupMessageReader &reader, quint32 sender, bool beginning,
                              const QByteArray &piece)
{
    char bytes[20];
    std::memcpy(bytes, piece.leftJustified(sizeof bytes, '\0').constData(), sizeof bytes);
    return reader.add(sender, beginning, bytes);
}

} // namespace

// These tests need no window or display: they hand bytes straight to the parser, the reader that
// joins pieces, and the rule that compares window classes.
class TestStartupMatching : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageRoundTrip();
    void otherWritersMessages_data();
    void otherWritersMessages();
    void piecesFromSendersInTurn();
    void windowClass_data();
    void windowClass();
};

// What Kestrova writes, its readers read back: quotes, backslashes, spaces, '=' and UTF-8.
void TestStartupMatching::messageRoundTrip()
{
    const StartupMessage sent{"new",
                              {{"ID", "kestrova-1-1_TIME42"},
                               {"NAME", R"(slow "psx" \ emu = 1)"},
                               {"WMCLASS", QStringLiteral("Émulateur.exe")},
                               {"DESCRIPTION", ""}}};
    // Quotes and backslashes gain a backslash, while blanks and '=' stay bare inside the quotes.
    // The accented letter becomes the two bytes c3 89, and an empty value is still written, as "".
    QCOMPARE(sent.text(),
             QByteArray(R"(new: ID="kestrova-1-1_TIME42" NAME="slow \"psx\" \\ emu = 1")"
                        " WMCLASS=\"\xc3\x89mulateur.exe\" DESCRIPTION=\"\""));
    const std::optional<StartupMessage> read = StartupMessage::parse(sent.text());
    QVERIFY(read);
    QCOMPARE(read->kind, sent.kind);
    QCOMPARE(read->fields, sent.fields);
    QCOMPARE(read->value("NAME"), sent.fields[1].second);
    // A key the message lacks gives a null string, not merely an empty one.
    QVERIFY(read->value("BIN").isNull());
}

// Rows marked invalid carry an empty kind and no fields as fillers, since the test returns before
// it compares them.
void TestStartupMatching::otherWritersMessages_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<Fields>("fields");

    // Two blanks between fields part them just as one does.
    QTest::newRow("unquoted values")
        << QByteArray("remove: ID=gtk-1_TIME5  SCREEN=0") << true << QByteArray("remove")
        << Fields{{"ID", "gtk-1_TIME5"}, {"SCREEN", "0"}};
    QTest::newRow("an escaped space") << QByteArray(R"(change: NAME=a\ b)") << true
                                      << QByteArray("change") << Fields{{"NAME", "a b"}};
    // Quotes may open and close inside a word: x, then "y z", then w join to "xy zw".
    QTest::newRow("a quote in a word") << QByteArray(R"(new: NAME=x"y z"w)") << true
                                       << QByteArray("new") << Fields{{"NAME", "xy zw"}};
    QTest::newRow("no field") << QByteArray("remove:") << true << QByteArray("remove") << Fields{};
    QTest::newRow("no kind") << QByteArray("ID=1") << false << QByteArray() << Fields{};
    QTest::newRow("an empty kind") << QByteArray(": ID=1") << false << QByteArray() << Fields{};
    QTest::newRow("a key alone") << QByteArray("remove: ID") << false << QByteArray() << Fields{};
    QTest::newRow("an open quote")
        << QByteArray(R"(remove: ID="abc)") << false << QByteArray() << Fields{};
}

void TestStartupMatching::otherWritersMessages()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    const std::optional<StartupMessage> read = StartupMessage::parse(text);
    QCOMPARE(bool(read), valid);
    // Nothing was parsed, so there is no kind or field to compare, and reading through the
    // optional would be undefined.
    if (!read)
        return;
    QTEST(read->kind, "kind");
    QTEST(read->fields, "fields");
}

// Two clients send at once; each message is its sender's pieces, and a piece that begins nothing
// known is dropped.
void TestStartupMatching::piecesFromSendersInTurn()
{
    // With its NUL this message is 34 bytes, so two pieces; the second is 56 bytes, so three.
    const QByteArray first = R"(remove: ID="kestrova-7-1_TIME100")";
    const QByteArray second = R"(new: ID="other-9_TIME2" NAME="Other program" SCREEN="0")";
    const QList<QByteArray> a = pieces(first), b = pieces(second);
    QCOMPARE(a.size(), 2);
    QCOMPARE(b.size(), 3);
    StartupMessageReader reader;
    QCOMPARE(add(reader, 3, false, "stray piece"), std::nullopt);
    QCOMPARE(add(reader, 1, true, a[0]), std::nullopt);
    QCOMPARE(add(reader, 2, true, b[0]), std::nullopt);
    QCOMPARE(add(reader, 2, false, b[1]), std::nullopt);
    // The piece that holds the NUL completes the message, which comes back without NUL or padding
    // although sender 2 spoke in between.
    QCOMPARE(add(reader, 1, false, a[1]), first);
    QCOMPARE(add(reader, 1, false, a[1]), std::nullopt); // its message is over
    QCOMPARE(add(reader, 2, false, b[2]), second);

    // A sender that never ends its message is given up, and starts afresh with a beginning.
    const QByteArray endless(20, 'x');
    QCOMPARE(add(reader, 4, true, endless), std::nullopt);
    for (int i = 0; i < 300; ++i)
        QCOMPARE(add(reader, 4, false, endless), std::nullopt);
    // After 301 pieces, 6020 bytes without a NUL, this piece brings one. Had the reader still been
    // collecting, a message would come back here.
    QCOMPARE(add(reader, 4, false, a[1]), std::nullopt);
    // "remove:" fits in one piece with its NUL, so the beginning is also the end and gives the
    // message at once.
    QCOMPARE(add(reader, 4, true, pieces("remove:")[0]), QByteArray("remove:"));
}

void TestStartupMatching::windowClass_data()
{
    QTest::addColumn<QByteArray>("wmClass");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("matches");

    // The length is given because a QByteArray made from a plain literal stops at the first NUL: 8
    // letters and a NUL, twice, make 18.
    const QByteArray xmessage("xmessage\0Xmessage\0", 18);
    QTest::newRow("the instance") << xmessage << "xmessage" << true;
    QTest::newRow("the class, ignoring case") << xmessage << "XMESSAGE" << true;
    QTest::newRow("another program") << xmessage << "xmessage-wrapper" << false;
    QTest::newRow("a part of a name") << xmessage << "xmess" << false;
    // Both names are empty here, and an empty program name must not count as equal to them.
    QTest::newRow("no program name") << QByteArray("\0\0", 2) << "" << false;
    QTest::newRow("a Windows program") << QByteArray("game.exe\0Wine\0", 14) << "GAME.EXE" << true;
    QTest::newRow("an instance without its class") << QByteArray("mgba-qt") << "mgba-qt" << true;
    QTest::newRow("a third name is no class") << QByteArray("a\0b\0mgba\0", 9) << "mgba" << false;
    // The two spellings differ in their bytes, a9 against 89, so ignoring case must work on
    // decoded letters and not on ASCII alone.
    QTest::newRow("UTF-8, ignoring case")
        << QByteArray("\xc3\xa9mu\0\xc3\x89mu\0", 10) << QStringLiteral("ÉMU") << true;
}

void TestStartupMatching::windowClass()
{
    QFETCH(QByteArray, wmClass);
    QFETCH(QString, program);
    QTEST(WindowClassRule::matches(wmClass, program), "matches");
}

// Runs under a QCoreApplication, so the test passes without a display.
QTEST_GUILESS_MAIN(TestStartupMatching)
#include "tst_startupmatching.moc"

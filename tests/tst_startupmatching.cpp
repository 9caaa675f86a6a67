// SPDX-License-Identifier: MIT
#include "app/desktop/FirstWindowRule.h"
#include "app/x11/StartupMessage.h"
#include "app/x11/StartupMessageReader.h"

#include <QTest>

#include <cstring>

using Fields = QList<std::pair<QByteArray, QString>>;

namespace {

// The message as the pieces of 20 bytes its sender sends, the NUL included.
QList<QByteArray> pieces(const QByteArray &message)
{
    // The NUL counts as part of the message: "remove:" is 7 bytes and 8 with it, so one piece
    // holds it, while a text of exactly 20 bytes needs a second piece that carries just the NUL
    // and filler.
    const QByteArray bytes = message + '\0';
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += 20)
        pieces << bytes.mid(at, 20).leftJustified(20, '\0');
    return pieces;
}

std::optional<QByteArray> add(StartupMessageReader &reader, quint32 sender, bool beginning,
                              const QByteArray &piece)
{
    // The reader takes exactly 20 bytes, so a short piece such as "stray piece" (11 bytes) is
    // filled up with NULs first. Without that the copy would read past the end of the array.
    char bytes[20];
    std::memcpy(bytes, piece.leftJustified(sizeof bytes, '\0').constData(), sizeof bytes);
    return reader.add(sender, beginning, bytes);
}

} // namespace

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
    void firstWindow_data();
    void firstWindow();
};

// What Kestrova writes, its readers read back: quotes, backslashes, spaces, '=' and UTF-8.
void TestStartupMatching::messageRoundTrip()
{
    // NAME has to stay the second field, since the check of value() below takes its expected text
    // from fields[1].
    const StartupMessage sent{"new",
                              {{"ID", "kestrova-1-1_TIME42"},
                               {"NAME", R"(slow "psx" \ emu = 1)"},
                               {"WMCLASS", QStringLiteral("Émulateur.exe")},
                               {"DESCRIPTION", ""}}};
    // Comparing the bytes pins the written form: a quote or backslash inside a value gets a
    // backslash before it, and an empty value is still written as a pair of quotes. In the
    // expected text \x89 ends at the m, which is no hex digit; a letter from a to f there would be
    // drawn into the escape.
    QCOMPARE(sent.text(),
             QByteArray(R"(new: ID="kestrova-1-1_TIME42" NAME="slow \"psx\" \\ emu = 1")"
                        " WMCLASS=\"\xc3\x89mulateur.exe\" DESCRIPTION=\"\""));
    const std::optional<StartupMessage> read = StartupMessage::parse(sent.text());
    QVERIFY(read);
    QCOMPARE(read->kind, sent.kind);
    QCOMPARE(read->fields, sent.fields);
    QCOMPARE(read->value("NAME"), sent.fields[1].second);
    // A key the message lacks gives a null string, which a caller can tell from DESCRIPTION's
    // empty value. isNull() is asked because QString's == counts null and empty as equal.
    QVERIFY(read->value("BIN").isNull());
}

void TestStartupMatching::otherWritersMessages_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<Fields>("fields");

    QTest::newRow("unquoted values")
        << QByteArray("remove: ID=gtk-1_TIME5  SCREEN=0") << true << QByteArray("remove")
        << Fields{{"ID", "gtk-1_TIME5"}, {"SCREEN", "0"}};
    QTest::newRow("an escaped space") << QByteArray(R"(change: NAME=a\ b)") << true
                                      << QByteArray("change") << Fields{{"NAME", "a b"}};
    QTest::newRow("a quote in a word") << QByteArray(R"(new: NAME=x"y z"w)") << true
                                       << QByteArray("new") << Fields{{"NAME", "xy zw"}};
    QTest::newRow("no field") << QByteArray("remove:") << true << QByteArray("remove") << Fields{};
    // This row and the three after it are refused: the kind must be there and not be empty, a key
    // needs its '=', and a quote must be closed. Their empty kind and fields are fillers, since
    // the test returns before it would fetch them.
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
    if (!read)
        return;
    QTEST(read->kind, "kind");
    QTEST(read->fields, "fields");
}

// Two clients send at once; each message is its sender's pieces, and a piece that begins nothing
// known is dropped.
void TestStartupMatching::piecesFromSendersInTurn()
{
    // With the NUL the first message is 34 bytes, so two pieces, and the second is 56 bytes, so
    // three. The sizes are checked first because the steps below index the pieces directly.
    const QByteArray first = R"(remove: ID="kestrova-7-1_TIME100")";
    const QByteArray second = R"(new: ID="other-9_TIME2" NAME="Other program" SCREEN="0")";
    const QList<QByteArray> a = pieces(first), b = pieces(second);
    QCOMPARE(a.size(), 2);
    QCOMPARE(b.size(), 3);
    StartupMessageReader reader;
    QCOMPARE(add(reader, 3, false, "stray piece"), std::nullopt);
    QCOMPARE(add(reader, 1, true, a[0]), std::nullopt);
    QCOMPARE(add(reader, 2, true, b[0]), std::nullopt);
    // Sender 2 sends two pieces between the two of sender 1, so unfinished text has to be held for
    // each sender apart. One shared buffer would mix the messages.
    QCOMPARE(add(reader, 2, false, b[1]), std::nullopt);
    QCOMPARE(add(reader, 1, false, a[1]), first);
    QCOMPARE(add(reader, 1, false, a[1]), std::nullopt); // its message is over
    QCOMPARE(add(reader, 2, false, b[2]), second);

    // A sender that never ends its message is given up, and starts afresh with a beginning.
    const QByteArray endless(20, 'x');
    QCOMPARE(add(reader, 4, true, endless), std::nullopt);
    // With its beginning the sender has now sent 301 pieces, 6020 bytes without a NUL, which is
    // past what the reader is willing to hold.
    for (int i = 0; i < 300; ++i)
        QCOMPARE(add(reader, 4, false, endless), std::nullopt);
    // This piece carries a NUL, so it would complete the message if any of the earlier text were
    // still held. The null result shows the sender was forgotten.
    QCOMPARE(add(reader, 4, false, a[1]), std::nullopt);
    QCOMPARE(add(reader, 4, true, pieces("remove:")[0]), QByteArray("remove:"));
}

void TestStartupMatching::windowClass_data()
{
    QTest::addColumn<QByteArray>("wmClass");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("matches");

    // The length is given because the names are separated by NULs: without it the array would end
    // after the first name. 8 + 1 + 8 + 1 makes 18.
    const QByteArray xmessage("xmessage\0Xmessage\0", 18);
    QTest::newRow("the instance") << xmessage << "xmessage" << true;
    QTest::newRow("the class, ignoring case") << xmessage << "XMESSAGE" << true;
    QTest::newRow("another program") << xmessage << "xmessage-wrapper" << false;
    QTest::newRow("a part of a name") << xmessage << "xmess" << false;
    // An empty program name equals both of these empty names, so it has to be turned down before
    // names are compared.
    QTest::newRow("no program name") << QByteArray("\0\0", 2) << "" << false;
    QTest::newRow("a Windows program") << QByteArray("game.exe\0Wine\0", 14) << "GAME.EXE" << true;
    QTest::newRow("an instance without its class") << QByteArray("mgba-qt") << "mgba-qt" << true;
    // Only the first two names count as instance and class; "mgba" comes third, so a match here
    // would mean the whole list was searched.
    QTest::newRow("a third name is no class") << QByteArray("a\0b\0mgba\0", 9) << "mgba" << false;
    QTest::newRow("UTF-8, ignoring case")
        << QByteArray("\xc3\xa9mu\0\xc3\x89mu\0", 10) << QStringLiteral("ÉMU") << true;
}

void TestStartupMatching::windowClass()
{
    QFETCH(QByteArray, wmClass);
    QFETCH(QString, program);
    // The raw property goes through both steps, the splitting at NULs and the comparison, so a row
    // fails if either of them changes.
    QTEST(FirstWindowRule::classMatches(FirstWindowRule::classNamesOf(wmClass), program),
          "matches");
}

namespace {

// Three starts under way: two of one program, and an older X program's.
const QList<FirstWindowRule::Start> starts{{"kestrova-7-1_TIME5", 100, QStringLiteral("mgba-qt")},
                                           {"kestrova-7-2_TIME6", 200, QStringLiteral("mgba-qt")},
                                           {"kestrova-7-3_TIME7", 300, QStringLiteral("xmessage")}};
// These copies rely on starts being defined above them, since globals of one file are initialised
// in the order they are written.
const QByteArray idA = starts[0].id, idB = starts[1].id, idC = starts[2].id;

} // namespace

void TestStartupMatching::firstWindow_data()
{
    QTest::addColumn<QList<qint64>>("processes"); // the window's process, then its ancestors
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<QByteArray>("leaderStartupId");
    QTest::addColumn<QStringList>("classNames");
    QTest::addColumn<QByteArrayList>("ended");

    const QStringList mgba{"mgba-qt", "mgba-qt"}, xmessage{"xmessage", "Xmessage"};
    const QStringList xterm{"xterm", "XTerm"};
    QTest::newRow("the program's window")
        << QList<qint64>{100, 40} << QByteArray() << QByteArray() << mgba << QByteArrayList{idA};
    QTest::newRow("a window of a process the program started")
        << QList<qint64>{150, 100, 40} << QByteArray() << QByteArray() << xterm
        << QByteArrayList{idA};
    QTest::newRow("two starts of one program: the process tells them apart")
        << QList<qint64>{200, 40} << QByteArray() << QByteArray() << mgba << QByteArrayList{idB};
    // Process 300 belongs to the third start while the class fits the first two. The process
    // decides, and the class is not consulted any more.
    QTest::newRow("a start's process: no class speaks for another start")
        << QList<qint64>{300, 40} << QByteArray() << QByteArray() << mgba << QByteArrayList{idC};
    // Pid 2 belongs to no start and the class fits two of them, so the startup id is the one fact
    // that picks the second.
    QTest::newRow("its own startup id, in a PID namespace")
        << QList<qint64>{2} << idB << QByteArray() << mgba << QByteArrayList{idB};
    QTest::newRow("its client leader's startup id")
        << QList<qint64>{2} << QByteArray() << idA << xterm << QByteArrayList{idA};
    QTest::newRow("its own id before its leader's")
        << QList<qint64>() << idB << idA << xterm << QByteArrayList{idB};
    // Process and id are both followed and their results add up, so one window can end two starts,
    // listed here in the order of starts.
    QTest::newRow("one start's process, another's id")
        << QList<qint64>{100} << idC << QByteArray() << xterm << (QByteArrayList{idA, idC});
    QTest::newRow("an Xt program, naming no process: its class")
        << QList<qint64>() << QByteArray() << QByteArray() << xmessage << QByteArrayList{idC};
    // Pid 1 matches none of 100, 200 and 300 and there is no id, so the class is the last resort,
    // just as for a window that names no process.
    QTest::newRow("a sandboxed SDL program, its pid the namespace's: its class")
        << QList<qint64>{1} << QByteArray() << QByteArray() << xmessage << QByteArrayList{idC};
    // The cost of the class rule, kept: a copy Kestrova did not start ends the start early.
    QTest::newRow("a foreign copy of the same class")
        << QList<qint64>{999, 40} << QByteArray() << QByteArray() << xmessage
        << QByteArrayList{idC};
    QTest::newRow("another program's window")
        << QList<qint64>{999, 40} << QByteArray() << QByteArray() << xterm << QByteArrayList();
    QTest::newRow("an id of no start") << QList<qint64>() << QByteArray("other-1_TIME3")
                                       << QByteArray() << xterm << QByteArrayList();
    QTest::newRow("nothing known of it")
        << QList<qint64>() << QByteArray() << QByteArray() << QStringList() << QByteArrayList();
}

// Which starts a new window ends, by its facts alone: what the X11 watch gathers from the
// window's properties and /proc.
void TestStartupMatching::firstWindow()
{
    QFETCH(QList<qint64>, processes);
    QFETCH(QByteArray, startupId);
    QFETCH(QByteArray, leaderStartupId);
    QFETCH(QStringList, classNames);
    QTEST(
        FirstWindowRule::startsEndedBy({processes, startupId, leaderStartupId, classNames}, starts),
        "ended");
}

// The rule and the reader work on plain values, so the test runs without a GUI application and
// needs no display.
QTEST_GUILESS_MAIN(TestStartupMatching)
#include "tst_startupmatching.moc"

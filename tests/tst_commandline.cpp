// SPDX-License-Identifier: MIT
#include "support/TestMain.h"

#include "app/startup/CommandLine.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using Outcome = CommandLine::Outcome;

namespace {

// A command line as the program gets it: "kestrova" and the arguments' bytes.
class Argv
{
public:
    // Encodes each argument as UTF-8, so a command line built here is valid text; bytes that are
    // not need the other constructor.
    explicit Argv(const QStringList &arguments)
    {
        m_bytes << "kestrova";
        for (const QString &argument : arguments)
            m_bytes << argument.toUtf8();
        for (QByteArray &bytes : m_bytes)
            m_pointers.push_back(bytes.data());
    }
    explicit Argv(const QByteArrayList &bytes) : m_bytes(bytes)
    {
        // m_bytes starts out sharing its data with the caller's list. The non-const data()
        // detaches it, so a reader that writes through argv changes this object's bytes alone.
        for (QByteArray &argument : m_bytes)
            m_pointers.push_back(argument.data());
    }
    // No null pointer closes the array, so argc alone says where it ends.
    int argc() { return int(m_pointers.size()); }
    char **argv() { return m_pointers.data(); }
    // Copies the strings the pointers lead to, so that lists are compared by content and not by
    // address.
    QByteArrayList of(const std::vector<char *> &pointers) const
    {
        QByteArrayList list;
        for (const char *pointer : pointers)
            list << pointer;
        return list;
    }

private:
    // Owns the characters m_pointers leads to: it must not change once they are taken, and they
    // last only as long as this object.
    QByteArrayList m_bytes;
    std::vector<char *> m_pointers;
};

} // namespace

// Each _data() function fills the rows that the test of the same name runs once for each. The
// tests read command lines inside this process, except theProgramAnswers(), which runs the built
// program.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slotsFilled_data();
    void slotsFilled();
    void badInputRefused_data();
    void badInputRefused();
    void qtGetsAllButKestrovasOwn_data();
    void qtGetsAllButKestrovasOwn();
    void leftoversRefused();
    void fileNameThatIsNoText();
    void theProgramAnswers_data();
    void theProgramAnswers();
};

void TestCommandLine::slotsFilled_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<SlotTable>("slots");
    QTest::addColumn<bool>("remember");

    QTest::newRow("nothing") << QStringList{} << SlotTable{} << false;
    SlotTable blanks{};
    // Slots count from 1 on the command line and from 0 in the table, so "3=" fills blanks[2].
    blanks[2] = {u"/opt/my games/run=fast.sh"_s, u"vgs"_s};
    QTest::newRow("blanks and = in the path, everything after the first =")
        << QStringList{u"--slot"_s, u"3=/opt/my games/run=fast.sh"_s, u"--name"_s, u"3=vgs"_s}
        << blanks << false;
    SlotTable spread{};
    spread[0].program = u"/usr/games/fceux"_s;
    spread[5].name = u" pec "_s;
    spread[1].name = u""_s;
    // In "--slot=1=/usr/games/fceux" the first "=" ends the option's name and the second the
    // slot's number. The blanks around "pec" stay, and "2=" is a valid name although the same
    // value is refused for a program.
    QTest::newRow("attached values, a name alone, an empty name, --remember")
        << QStringList{u"--slot=1=/usr/games/fceux"_s, u"--name=6= pec "_s, u"--name"_s, u"2="_s,
                       u"--remember"_s}
        << spread << true;
}

void TestCommandLine::slotsFilled()
{
    QFETCH(QStringList, arguments);
    QFETCH(SlotTable, slots);
    QFETCH(bool, remember);

    Argv argv(arguments);
    CommandLine commandLine;
    QCOMPARE(commandLine.read(argv.argc(), argv.argv()), Outcome::Run);
    QVERIFY2(commandLine.slots() == slots, "the slots differ from those given");
    QCOMPARE(commandLine.remember(), remember);
    // Every argument in the rows is Kestrova's own, so only the program's name may be left for Qt.
    QCOMPARE(argv.of(commandLine.forQt()), QByteArrayList{"kestrova"});
}

void TestCommandLine::badInputRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("why");

    // Slots run from 1 to 6, so 0 and 7 are the nearest numbers outside at either end.
    QTest::newRow("slot 0") << QStringList{u"--slot"_s, u"0=/bin/true"_s} << u"is no slot"_s;
    QTest::newRow("slot 7") << QStringList{u"--name"_s, u"7=vgs"_s} << u"is no slot"_s;
    // The number alone would be 1, but a slot is accepted only as its plain digit.
    QTest::newRow("slot 01") << QStringList{u"--slot"_s, u"01=/bin/true"_s} << u"is no slot"_s;
    QTest::newRow("a word") << QStringList{u"--slot"_s, u"one=/bin/true"_s} << u"is no slot"_s;
    QTest::newRow("no =") << QStringList{u"--slot"_s, u"/usr/games/fceux"_s} << u"has no \"=\""_s;
    QTest::newRow("the same slot twice")
        << QStringList{u"--slot"_s, u"2=/a"_s, u"--slot"_s, u"2=/b"_s} << u"given twice"_s;
    // One name is given as a separate value and one attached: both forms count as the same option,
    // and neither value silently wins.
    QTest::newRow("the same name twice")
        << QStringList{u"--name"_s, u"2=a"_s, u"--name=2=a"_s} << u"given twice"_s;
    QTest::newRow("no program") << QStringList{u"--slot"_s, u"4="_s} << u"names no program"_s;
    QTest::newRow("no value") << QStringList{u"--slot"_s} << u"Missing value"_s;
}

// Refused before a display is opened, Qt's own options among them or not.
void TestCommandLine::badInputRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, why);

    for (const QStringList &qtOptions : {QStringList{}, QStringList{u"-platform"_s, u"xcb"_s}}) {
        // Qt's options go in front, so the row with a bare "--slot" still ends in it and its value
        // stays missing. Both objects are new in each pass, so no error is carried over from the
        // one before.
        Argv argv(qtOptions + arguments);
        CommandLine commandLine;
        QCOMPARE(commandLine.read(argv.argc(), argv.argv()), Outcome::Refused);
        QVERIFY2(commandLine.error().contains(why), qPrintable(commandLine.error()));
    }
}

void TestCommandLine::qtGetsAllButKestrovasOwn_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArrayList>("forQt");

    // Kestrova's options go together with their values, whether separate or attached. Of nine
    // arguments Qt keeps "-platform", "xcb" and "-reverse", behind the program's name.
    QTest::newRow("Qt's options around ours, one dash or two")
        << QStringList{u"-platform"_s,   u"xcb"_s,          u"-slot"_s,
                       u"1=/bin/true"_s, u"--name=1=vgs"_s, u"-reverse"_s,
                       u"--remember"_s,  u"-name"_s,        u"2=pec"_s}
        << Outcome::Run << QByteArrayList{"kestrova", "-platform", "xcb", "-reverse"};
    // A word after a single dash is taken whole: read as a bundle of letters, its h would ask for
    // help.
    QTest::newRow("Qt's option that holds an h and a v is no -h or -v")
        << QStringList{u"-stylesheet"_s, u"my.qss"_s} << Outcome::Run
        << QByteArrayList{"kestrova", "-stylesheet", "my.qss"};
    // read() lets these pass, since it cannot tell them from Qt's own; refuseLeftovers() judges
    // what Qt did not take.
    QTest::newRow("an option nobody knows, and a stray word, are Qt's to take or leave")
        << QStringList{u"--remembr"_s, u"/usr/games/fceux"_s} << Outcome::Run
        << QByteArrayList{"kestrova", "--remembr", "/usr/games/fceux"};
    QTest::newRow("--help among Qt's options")
        << QStringList{u"-display"_s, u":1"_s, u"--help"_s} << Outcome::Help
        << QByteArrayList{"kestrova", "-display", ":1"};
    QTest::newRow("-h") << QStringList{u"-h"_s} << Outcome::Help << QByteArrayList{"kestrova"};
    QTest::newRow("--version") << QStringList{u"--version"_s} << Outcome::Version
                               << QByteArrayList{"kestrova"};
}

// Qt reads "--name" as X11's "-name", the name of Kestrova's windows for the desktop: it must
// never see Kestrova's own options.
void TestCommandLine::qtGetsAllButKestrovasOwn()
{
    QFETCH(QStringList, arguments);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArrayList, forQt);

    Argv argv(arguments);
    CommandLine commandLine;
    QCOMPARE(commandLine.read(argv.argc(), argv.argv()), outcome);
    QCOMPARE(argv.of(commandLine.forQt()), forQt);
}

void TestCommandLine::leftoversRefused()
{
    CommandLine commandLine;
    // The first entry is the program's name and no leftover, so a list of one is fine.
    QCOMPARE(commandLine.refuseLeftovers({u"kestrova"_s}), Outcome::Run);
    QCOMPARE(commandLine.refuseLeftovers({u"kestrova"_s, u"--remembr"_s}), Outcome::Refused);
    QVERIFY2(commandLine.error().contains(u"Unknown option \"--remembr\""_s),
             qPrintable(commandLine.error()));
    QCOMPARE(commandLine.refuseLeftovers({u"kestrova"_s, u"/usr/games/fceux"_s}), Outcome::Refused);
    // A stray word is answered with the form that would have named a program.
    QVERIFY2(commandLine.error().contains(u"--slot K=PROGRAM"_s), qPrintable(commandLine.error()));
}

// Qt holds a path as text: a byte that is no UTF-8 would be changed, naming another file.
void TestCommandLine::fileNameThatIsNoText()
{
    // The byte 0xe9 opens a three-byte sequence in UTF-8 and nothing follows it here. Only the
    // constructor from bytes can pass it on, as toUtf8() never yields it alone.
    Argv argv(QByteArrayList{"kestrova", "--slot", "1=/tmp/caf\xe9"});
    CommandLine commandLine;
    QCOMPARE(commandLine.read(argv.argc(), argv.argv()), Outcome::Refused);
    QVERIFY2(commandLine.error().contains(u"not UTF-8"_s), qPrintable(commandLine.error()));
}

void TestCommandLine::theProgramAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // An answer the user asked for goes to standard output with status 0, a refusal to standard
    // error with status 2.
    QTest::newRow("help, with its example and the file --remember keeps")
        << QStringList{u"--help"_s} << 0 << u"--slot 1=/usr/games/mgba-qt --name 1=vgs"_s
        << QString();
    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << u"Kestrova 1.00"_s << QString();
    QTest::newRow("a bad slot") << QStringList{u"--slot"_s, u"9=/bin/true"_s} << 2 << QString()
                                << u"kestrova: --slot \"9=/bin/true\": \"9\" is no slot"_s;
    // Unknown options are found only after Qt has started, which without a display needs the
    // offscreen platform. A bad slot is refused earlier, so its rows name no platform.
    QTest::newRow("an unknown option, once Qt took its own")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"--remembr"_s} << 2 << QString()
        << u"kestrova: Unknown option \"--remembr\""_s;
    // The terminal is not driven by what the user gave: each control stands as its escape.
    QTest::newRow("an escape sequence in an unknown option")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"--\x1b[2Jx"_s} << 2 << QString()
        << u"kestrova: Unknown option \"--\\x1b[2Jx\"."_s;
    // The argument holds the one character U+202E, which would show the rest backwards, as
    // "txt.exe". The doubled backslash expects six plain characters in its place.
    QTest::newRow("a right-to-left override in a slot's program")
        << QStringList{u"--slot"_s, u"9=/opt/\u202eexe.txt"_s} << 2 << QString()
        << u"kestrova: --slot \"9=/opt/\\u202eexe.txt\": \"9\" is no slot"_s;
}

// The program itself, with no display at all: help and bad input need none, and a refused
// command line starts nothing.
void TestCommandLine::theProgramAnswers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir home;
    QProcess kestrova;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, as a value set for the test run would give the program a platform
    // the row did not ask for.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(u"HOME"_s, home.path());
    // The folder is named but not made, so even its creation shows in the check of the home folder
    // below.
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    kestrova.setProcessEnvironment(environment);
    kestrova.start(QStringLiteral(KESTROVA_PROGRAM), arguments);
    // This also fails if the program could not be started or still runs after 30 seconds.
    QVERIFY(kestrova.waitForFinished(30000));
    const QString output = QString::fromUtf8(kestrova.readAllStandardOutput());
    const QString errors = QString::fromUtf8(kestrova.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(kestrova.exitStatus(), QProcess::NormalExit);
    QVERIFY2(kestrova.exitCode() == status, qPrintable(errors));
    QVERIFY2(output.contains(out), qPrintable(output));
    // A row without an error text demands silence on standard error; otherwise the text need only
    // be a part of what was written.
    QVERIFY2(err.isEmpty() ? errors.isEmpty() : errors.contains(err), qPrintable(errors));
    // Hidden entries count, as settings often lie in dot files; "." and ".." must not, or no
    // folder would be empty.
    QVERIFY2(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             "Kestrova wrote into the home folder");
}

KESTROVA_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"

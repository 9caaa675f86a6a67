// SPDX-License-Identifier: MIT
#include "support/TestMain.h"

#include "app/startup/CommandLine.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using Pass = CommandLine::Pass;
using Outcome = CommandLine::Outcome;

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slotsFilled_data();
    void slotsFilled();
    void badInputRefused_data();
    void badInputRefused();
    void passes_data();
    void passes();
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
    blanks[2] = {u"/opt/my games/run=fast.sh"_s, u"vgs"_s};
    QTest::newRow("blanks and = in the path, everything after the first =")
        << QStringList{u"--slot"_s, u"3=/opt/my games/run=fast.sh"_s, u"--name"_s, u"3=vgs"_s}
        << blanks << false;
    SlotTable spread{};
    spread[0].program = u"/usr/games/fceux"_s;
    spread[5].name = u" pec "_s;
    spread[1].name = u""_s;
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
    arguments.prepend(u"kestrova"_s);

    CommandLine commandLine;
    for (const Pass pass : {Pass::QtOptionsAmong, Pass::QtOptionsTaken}) {
        QCOMPARE(commandLine.read(arguments, pass), Outcome::Run);
        QVERIFY2(commandLine.slots() == slots, "the slots differ from those given");
        QCOMPARE(commandLine.remember(), remember);
    }
}

void TestCommandLine::badInputRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("why");

    QTest::newRow("slot 0") << QStringList{u"--slot"_s, u"0=/bin/true"_s} << u"is no slot"_s;
    QTest::newRow("slot 7") << QStringList{u"--name"_s, u"7=vgs"_s} << u"is no slot"_s;
    QTest::newRow("slot 01") << QStringList{u"--slot"_s, u"01=/bin/true"_s} << u"is no slot"_s;
    QTest::newRow("a word") << QStringList{u"--slot"_s, u"one=/bin/true"_s} << u"is no slot"_s;
    QTest::newRow("no =") << QStringList{u"--slot"_s, u"/usr/games/fceux"_s} << u"has no \"=\""_s;
    QTest::newRow("the same slot twice")
        << QStringList{u"--slot"_s, u"2=/a"_s, u"--slot"_s, u"2=/b"_s} << u"given twice"_s;
    QTest::newRow("the same name twice")
        << QStringList{u"--name"_s, u"2=a"_s, u"--name=2=a"_s} << u"given twice"_s;
    QTest::newRow("no program") << QStringList{u"--slot"_s, u"4="_s} << u"names no program"_s;
    QTest::newRow("no value") << QStringList{u"--slot"_s} << u"Missing value"_s;
}

// Refused before a display is opened, and again after.
void TestCommandLine::badInputRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, why);
    arguments.prepend(u"kestrova"_s);

    CommandLine commandLine;
    for (const Pass pass : {Pass::QtOptionsAmong, Pass::QtOptionsTaken}) {
        QCOMPARE(commandLine.read(arguments, pass), Outcome::Refused);
        QVERIFY2(commandLine.error().contains(why), qPrintable(commandLine.error()));
    }
}

void TestCommandLine::passes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Outcome>("before");
    QTest::addColumn<Outcome>("after");

    QTest::newRow("Qt's own option among ours")
        << QStringList{u"-platform"_s, u"xcb"_s, u"--slot"_s, u"1=/bin/true"_s} << Outcome::Run
        << Outcome::Refused;
    QTest::newRow("Qt's option that holds an h and a v is no -h or -v")
        << QStringList{u"-stylesheet"_s, u"my.qss"_s, u"-reverse"_s} << Outcome::Run
        << Outcome::Refused;
    QTest::newRow("an option nobody knows")
        << QStringList{u"--remembr"_s} << Outcome::Run << Outcome::Refused;
    QTest::newRow("a program without --slot")
        << QStringList{u"/usr/games/fceux"_s} << Outcome::Run << Outcome::Refused;
    QTest::newRow("--help") << QStringList{u"--help"_s} << Outcome::Help << Outcome::Help;
    QTest::newRow("-h among Qt's")
        << QStringList{u"-platform"_s, u"xcb"_s, u"-h"_s} << Outcome::Help << Outcome::Help;
    QTest::newRow("--version") << QStringList{u"--version"_s} << Outcome::Version
                               << Outcome::Version;
}

// Before Qt takes its options they are unknown to Kestrova; after, whatever is unknown is wrong.
void TestCommandLine::passes()
{
    QFETCH(QStringList, arguments);
    QFETCH(Outcome, before);
    QFETCH(Outcome, after);
    arguments.prepend(u"kestrova"_s);

    CommandLine commandLine;
    QCOMPARE(commandLine.read(arguments, Pass::QtOptionsAmong), before);
    QCOMPARE(commandLine.read(arguments, Pass::QtOptionsTaken), after);
}

// Qt holds a path as text: a byte that is no UTF-8 would be changed, naming another file.
void TestCommandLine::fileNameThatIsNoText()
{
    QByteArray program("kestrova"), slot("--slot"), path("1=/tmp/caf\xe9");
    char *argv[] = {program.data(), slot.data(), path.data()};
    CommandLine commandLine;
    QCOMPARE(commandLine.read(CommandLine::argumentsOf(3, argv), Pass::QtOptionsAmong),
             Outcome::Refused);
    QVERIFY2(commandLine.error().contains(u"not UTF-8"_s), qPrintable(commandLine.error()));
}

void TestCommandLine::theProgramAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("help, with its example and the file --remember keeps")
        << QStringList{u"--help"_s} << 0 << u"--slot 1=/usr/games/mgba-qt --name 1=vgs"_s
        << QString();
    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << u"Kestrova 1.00"_s << QString();
    QTest::newRow("a bad slot") << QStringList{u"--slot"_s, u"9=/bin/true"_s} << 2 << QString()
                                << u"kestrova: --slot \"9=/bin/true\": \"9\" is no slot"_s;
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
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    kestrova.setProcessEnvironment(environment);
    kestrova.start(QStringLiteral(KESTROVA_PROGRAM), arguments);
    QVERIFY(kestrova.waitForFinished(30000));
    const QString output = QString::fromUtf8(kestrova.readAllStandardOutput());
    const QString errors = QString::fromUtf8(kestrova.readAllStandardError());
    QCOMPARE(kestrova.exitStatus(), QProcess::NormalExit);
    QVERIFY2(kestrova.exitCode() == status, qPrintable(errors));
    QVERIFY2(output.contains(out), qPrintable(output));
    QVERIFY2(err.isEmpty() ? errors.isEmpty() : errors.contains(err), qPrintable(errors));
    QVERIFY2(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             "Kestrova wrote into the home folder");
}

KESTROVA_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"

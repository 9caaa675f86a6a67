// SPDX-License-Identifier: MIT
#include "support/KestrovaParts.h"
#include "support/ScratchFile.h"
#include "support/StartAsClicked.h"

#include "app/launch/DesktopProgramStarter.h"
#include "app/launch/ErrorOutputTail.h"
#include "app/seams/RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts real programs with DesktopProgramStarter and checks what they were given, what they left
// behind and how failures are told. The probe stands in for an emulator or for Wine: it writes its
// arguments, folder, environment, descriptors and signal masks to the file named in
// KESTROVA_PROBE_REPORT, and readReport() waits for that file. init() picks the report's path and
// notes PATH and the current folder; cleanup() puts both back and waits until no child is left.
// The tests of error output use shell scripts and watch standard error, with ErrorOutputTail also
// fed directly through a pipe.
const QString probe = QStringLiteral(KESTROVA_PROGRAM_PROBE);
const QString relay = QStringLiteral(KESTROVA_RELAY);

// QFile::copy does not overwrite, so a test whose rows share a name removes the old copy first. A
// failed check here leaves only this helper, and the calling test goes on.
void copyProbe(const QString &to)
{
    QVERIFY2(QFile::copy(probe, to), qPrintable(to));
}

const QFile::Permissions executable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
// No execute bit for anyone, as on a file that was merely copied or downloaded.
const QFile::Permissions plain = QFile::ReadOwner | QFile::WriteOwner;

// Sends this process's standard error, and so the relay's output, to a file while it lives.
class StandardErrorTo
{
public:
    // The old descriptor is duplicated before dup2 replaces it; otherwise there would be nothing
    // to restore.
    explicit StandardErrorTo(const QString &file)
        : m_file(::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600)),
          m_saved(::dup(STDERR_FILENO))
    {
        ::dup2(m_file, STDERR_FILENO);
    }
    // Restores standard error before closing the spare descriptors. A process started in between
    // has its own copy of the redirected descriptor and goes on writing to the file.
    ~StandardErrorTo()
    {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_file);
    }
    // A copy would restore and close the same descriptors a second time.
    StandardErrorTo(const StandardErrorTo &) = delete;
    StandardErrorTo &operator=(const StandardErrorTo &) = delete;

private:
    int m_file;
    int m_saved;
};

// Waits without running the event loop, as a Kestrova busy elsewhere would.
bool waitBusyFor(const QString &file, int seconds = 20)
{
    // 50 polls of 20 ms make a second, so the default of 20 seconds allows 1000 polls.
    for (int i = 0; i < seconds * 50 && !QFileInfo::exists(file); ++i)
        QThread::msleep(20);
    // Looks once more, so that a file made during the last sleep still counts.
    return QFileInfo::exists(file);
}

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startsExactlyTheNamedFileDetached();
    void environmentIsKestrovasLessWhatWasOnlyForIt_data();
    void environmentIsKestrovasLessWhatWasOnlyForIt();
    void windowsProgramsGoToWine();
    void windowsProgramWithoutWineIsRefused();
    void windowsProgramStartsInItsOwnFolder_data();
    void windowsProgramStartsInItsOwnFolder();
    void windowsProgramWhoseFolderCannotBeEnteredStartsNothing_data();
    void windowsProgramWhoseFolderCannotBeEnteredStartsNothing();
    void desktopEntryStartsItsCommandInItsFolder();
    void desktopFilesThatAreProgramsStartAsPrograms_data();
    void desktopFilesThatAreProgramsStartAsPrograms();
    void refusals_data();
    void refusals();
    void announcement_data();
    void announcement();
    void startsWithFiles_data();
    void startsWithFiles();
    void filesRefused_data();
    void filesRefused();
    void lastLinesOfErrorOutput_data();
    void lastLinesOfErrorOutput();
    void errorOutputReachesKestrovasAndAFailuresMessage_data();
    void errorOutputReachesKestrovasAndAFailuresMessage();
    void errorOutputNeverWaitsOnKestrova();

private:
    QStringList readReport();
    // A program of the kind in the scratch folder: "program" (the probe), "entry" (whose Exec runs
    // the probe with these words), "exe" (for the probe as Wine), "noexec".
    QString makeProgram(const QString &kind, const QByteArray &exec);

    // Shared by every test and data row of the run, so files of an earlier row are still there
    // when the next one begins.
    QTemporaryDir m_scratch;
    QString m_report;
    // PATH and the current folder belong to the whole process; they are kept here because some
    // tests change them.
    QByteArray m_path;
    QString m_current;
};

void TestProgramStart::init()
{
    // The name holds the test function but not the row. Rows of one test share the path, so a
    // report left by the row before has to go, or it would be read as the new program's.
    m_report = m_scratch.filePath(QStringLiteral("report-%1").arg(QTest::currentTestFunction()));
    QFile::remove(m_report);
    // The started program inherits this variable, which is how the probe learns where to write.
    qputenv("KESTROVA_PROBE_REPORT", QFile::encodeName(m_report));
    m_path = qgetenv("PATH");
    m_current = QDir::currentPath();
}

// Runs even after a failed check has left the test early, so a changed PATH or folder does not
// reach the next test.
void TestProgramStart::cleanup()
{
    qputenv("PATH", m_path);
    QDir::setCurrent(m_current);
    // Every program started here has ended, and Kestrova reaped it as its event loop ran on: no
    // child is left, not even a zombie. WNOWAIT leaves a zombie to Kestrova's own wait.
    const auto childless = [] {
        siginfo_t info{};
        // waitid fails with ECHILD only when there is no child at all. With WNOHANG it returns 0
        // at once while one is still running, and the check is tried again.
        return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
    };
    // Runs the event loop between tries, which the reaping needs.
    QTRY_VERIFY(childless());
}

// Waits for the report and splits it into lines such as "arg ..." or "cwd ...", which the tests
// pick out by their first word. It gives an empty list when no report came.
QStringList TestProgramStart::readReport()
{
    QFile report(m_report);
    // The macro returns without a value when it fails, which a function returning a list does not
    // allow; the lambda takes that return. The test is then already marked as failed and the open
    // below gives up.
    [&] { QTRY_VERIFY2(report.exists(), "the started program did not run"); }();
    if (!report.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(report.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void TestProgramStart::startsExactlyTheNamedFileDetached()
{
    // Blanks, quotes and shell syntax in a path mean nothing: no shell ever sees it.
    const QString folder = m_scratch.filePath(QStringLiteral("my emus; $(touch pwned) 'it\"s`"));
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/run me && echo $HOME > pwned");
    copyProbe(program);

    QTemporaryDir workingFolder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(workingFolder.path());
    // A descriptor Kestrova holds without close-on-exec must not reach the program.
    const int leaked = ::open("/dev/null", O_RDONLY);
    QVERIFY(leaked > 2);

    // Nor do Kestrova's signal settings.
    const auto pipeHandler = ::signal(SIGPIPE, SIG_IGN);

    DesktopProgramStarter starter;
    const ProgramStarter::Start started = startAsClicked(starter, program);
    const auto failure = started.failure;
    ::signal(SIGPIPE, pipeHandler);
    ::close(leaked);
    QDir::setCurrent(previous);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    // Kestrova's child, which Kestrova reaps when it ends, telling how it ended.
    const QString process = QStringLiteral("/proc/%1").arg(started.program->pid());
    QSignalSpy ended(started.program, &RunningProgram::ended);
    QVERIFY(ended.wait());
    QCOMPARE(ended.constFirst().constFirst().toString(), QString());
    QVERIFY2(!QFileInfo::exists(process), "the ended program is left a zombie");

    const QStringList report = readReport();
    QCOMPARE(report.filter(QStringLiteral("arg ")), QStringList{QStringLiteral("arg ") + program});
    QVERIFY2(report.contains(QStringLiteral("cwd ") + QDir(workingFolder.path()).canonicalPath()),
             qPrintable(report.join(u'\n')));
    QVERIFY2(!report.contains(QStringLiteral("session %1").arg(::getsid(0))),
             "the program shares Kestrova's session");
    QVERIFY(!report.filter(QStringLiteral("session ")).isEmpty());
    QCOMPARE(report.filter(QStringLiteral("fd ")),
             (QStringList{QStringLiteral("fd 0"), QStringLiteral("fd 1"), QStringLiteral("fd 2")}));
    QVERIFY2(report.contains(QStringLiteral("SigBlk:\t0000000000000000")), "signals left blocked");
    const QString ignored = report.filter(QStringLiteral("SigIgn:")).value(0).mid(8);
    QVERIFY2(!(ignored.toULongLong(nullptr, 16) & (1ULL << (SIGPIPE - 1))), "SIGPIPE left ignored");
    QVERIFY(QDir(m_scratch.path()).entryList({QStringLiteral("pwned")}, QDir::Files).isEmpty());
    QVERIFY(!QFile::exists(folder + QStringLiteral("/pwned")));
}

void TestProgramStart::environmentIsKestrovasLessWhatWasOnlyForIt_data()
{
    QTest::addColumn<QByteArray>("startupId");
    QTest::newRow("no startup notification") << QByteArray();
    QTest::newRow("its own start's id") << QByteArray("kestrova-77-3_TIME1234");
}

// Kestrova's own token and startup id are for Kestrova alone; the program gets its start's.
void TestProgramStart::environmentIsKestrovasLessWhatWasOnlyForIt()
{
    QFETCH(QByteArray, startupId);
    const QString program = m_scratch.filePath(QStringLiteral("emulator"));
    QFile::remove(program);
    copyProbe(program);
    const QList<QPair<QByteArray, QByteArray>> given = {
        {"XDG_ACTIVATION_TOKEN", "token-for-kestrova"},
        {"DESKTOP_STARTUP_ID", "kestrova-launch_TIME42"},
        {"XDG_ACTIVATION_TOKEN_SEEN", "a longer name is no token"},
        {"KESTROVA_TEST_ORDINARY", "blanks = and \xff bytes"},
    };
    for (const auto &[name, value] : given)
        qputenv(name.constData(), value);

    DesktopProgramStarter starter;
    const auto failure = startAsClicked(starter, program, startupId).failure;
    for (const auto &[name, value] : given)
        qunsetenv(name.constData());
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));

    const QStringList environment =
        readReport().filter(QRegularExpression(QStringLiteral("^env ")));
    QVERIFY(!environment.isEmpty());
    const auto has = [&](const char *entry) {
        return environment.contains(QStringLiteral("env ") + QString::fromLocal8Bit(entry));
    };
    for (const char *name : {"XDG_ACTIVATION_TOKEN=", "DESKTOP_STARTUP_ID="}) {
        const QStringList entries =
            environment.filter(QStringLiteral("env ") + QLatin1String(name));
        const QStringList expected{QStringLiteral("env ") + QLatin1String(name) +
                                   QString::fromLatin1(startupId)};
        QCOMPARE(entries, startupId.isEmpty() ? QStringList() : expected);
    }
    QVERIFY(has("XDG_ACTIVATION_TOKEN_SEEN=a longer name is no token"));
    QVERIFY(has("KESTROVA_TEST_ORDINARY=blanks = and \xff bytes"));
}

void TestProgramStart::windowsProgramsGoToWine()
{
    const QString bin = m_scratch.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    copyProbe(bin + QStringLiteral("/wine"));
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);

    // Copied Windows programs seldom keep an execute bit; with one they still need Wine.
    for (const auto permissions : {plain, executable}) {
        QFile::remove(m_report);
        const QString game = m_scratch.filePath(QStringLiteral("Game Setup.exe"));
        QFile::remove(game);
        writeFile(game, QByteArray("MZ\x90\x00", 4), permissions);

        DesktopProgramStarter starter;
        const auto failure = startAsClicked(starter, game).failure;
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(readReport().filter(QStringLiteral("arg ")),
                 (QStringList{QStringLiteral("arg ") + bin + QStringLiteral("/wine"),
                              QStringLiteral("arg ") + game}));
    }
}

void TestProgramStart::windowsProgramWithoutWineIsRefused()
{
    const QString empty = m_scratch.filePath(QStringLiteral("nothing-on-path"));
    QVERIFY(QDir().mkpath(empty));
    qputenv("PATH", QFile::encodeName(empty));
    QVERIFY(QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty());
    const QString game = m_scratch.filePath(QStringLiteral("game.exe"));
    writeFile(game, "MZ", executable);

    DesktopProgramStarter starter;
    const auto failure = startAsClicked(starter, game).failure;
    QVERIFY(failure);
    QVERIFY2(failure->contains(QStringLiteral("Wine")), qPrintable(*failure));
}

void TestProgramStart::windowsProgramStartsInItsOwnFolder_data()
{
    QTest::addColumn<QString>("folder"); // the picked file's, inside the scratch folder
    QTest::addColumn<bool>("link");      // the picked file is a link to the game elsewhere
    QTest::addColumn<bool>("relative");  // picked relative to Kestrova's current folder

    QTest::newRow("plain") << "games" << false << false;
    QTest::newRow("blanks and ' ( ) &") << "my games' (1) & more" << false << false;
    // links/Game.exe leads to real/Game.exe, and the program has to start in links.
    QTest::newRow("the link's folder, not the game's") << "links" << true << false;
    QTest::newRow("relative to Kestrova's folder") << "my games' (1) & more" << false << true;
}

void TestProgramStart::windowsProgramStartsInItsOwnFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, link);
    QFETCH(bool, relative);

    // As the system names it, which is how the program sees its folder.
    const QDir scratch(QFileInfo(m_scratch.path()).canonicalFilePath());
    QVERIFY(scratch.mkpath(folder));
    const QString picked = folder + QStringLiteral("/Game.exe");
    if (link) {
        QVERIFY(scratch.mkpath(QStringLiteral("real")));
        writeFile(scratch.filePath(QStringLiteral("real/Game.exe")), "MZ", plain);
        QVERIFY(QFile::link(scratch.filePath(QStringLiteral("real/Game.exe")),
                            scratch.filePath(picked)));
    } else {
        writeFile(scratch.filePath(picked), "MZ", plain);
    }
    QVERIFY(QDir::setCurrent(scratch.path()));

    DesktopProgramStarter starter([] { return probe; });
    const auto failure =
        startAsClicked(starter, relative ? picked : scratch.filePath(picked)).failure;
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QCOMPARE(QDir::currentPath(), scratch.path());

    const QStringList report = readReport();
    // Wine is told the game by a path that still holds from the game's folder.
    QCOMPARE(report.filter(QStringLiteral("arg ")),
             (QStringList{QStringLiteral("arg ") + probe,
                          QStringLiteral("arg ") + scratch.filePath(picked)}));
    QCOMPARE(report.filter(QStringLiteral("cwd ")),
             QStringList{QStringLiteral("cwd ") + scratch.filePath(folder)});
}

void TestProgramStart::windowsProgramWhoseFolderCannotBeEnteredStartsNothing_data()
{
    QTest::addColumn<bool>("replacedByFile"); // else removed
    QTest::addColumn<int>("error");

    // Between the look at the file and the start, as when a drive goes away: root hits these too.
    QTest::newRow("removed") << false << ENOENT;
    // The path exists again but is no folder, so entering it fails with another error than for a
    // missing one.
    QTest::newRow("replaced by a file") << true << ENOTDIR;
}

void TestProgramStart::windowsProgramWhoseFolderCannotBeEnteredStartsNothing()
{
    QFETCH(bool, replacedByFile);
    QFETCH(int, error);

    QTemporaryDir games;
    const QString folder = games.filePath(QStringLiteral("my games' (1) & more"));
    QVERIFY(QDir().mkpath(folder));
    const QString game = folder + QStringLiteral("/Game.exe");
    writeFile(game, "MZ", plain);

    // Wine is looked for once the file has been looked at.
    DesktopProgramStarter starter([&] {
        QDir(folder).removeRecursively();
        if (replacedByFile)
            writeFile(folder, "not a folder", plain);
        return probe;
    });
    const auto failure = startAsClicked(starter, game).failure;
    QVERIFY2(failure, "a program started");
    QCOMPARE(*failure, QStringLiteral("The program's folder \"%1\" could not be entered: %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
    QVERIFY(!QFile::exists(m_report));
}

void TestProgramStart::desktopEntryStartsItsCommandInItsFolder()
{
    const QDir scratch(QFileInfo(m_scratch.path()).canonicalFilePath());
    QVERIFY(scratch.mkpath(QStringLiteral("entries")) &&
            scratch.mkpath(QStringLiteral("my games")));
    const QString entry = QStringLiteral("entries/my emu.desktop");
    writeFile(scratch.filePath(entry),
              "[Desktop Entry]\nType=Application\nName=My emu\n"
              "Exec=\"" +
                  QFile::encodeName(probe) +
                  "\" \"arg one\" %f 100%% --entry=%k\n"
                  "Path=" +
                  QFile::encodeName(scratch.filePath(QStringLiteral("my games"))) + "\n");
    QVERIFY(QDir::setCurrent(scratch.path()));

    DesktopProgramStarter starter;
    const auto failure = startAsClicked(starter, entry).failure;
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    const QStringList report = readReport();
    // %k names the entry from anywhere: the program starts in another folder.
    QCOMPARE(report.filter(QStringLiteral("arg ")),
             (QStringList{QStringLiteral("arg ") + probe, QStringLiteral("arg arg one"),
                          QStringLiteral("arg 100%"),
                          QStringLiteral("arg --entry=") + scratch.filePath(entry)}));
    QCOMPARE(report.filter(QStringLiteral("cwd ")),
             QStringList{QStringLiteral("cwd ") + scratch.filePath(QStringLiteral("my games"))});
}

void TestProgramStart::desktopFilesThatAreProgramsStartAsPrograms_data()
{
    QTest::addColumn<bool>("script"); // else a copy of the probe itself

    QTest::newRow("a program") << false;
    QTest::newRow("a script") << true;
}

void TestProgramStart::desktopFilesThatAreProgramsStartAsPrograms()
{
    QFETCH(bool, script);
    const QString program = m_scratch.filePath(QStringLiteral("emu.desktop"));
    QFile::remove(program);
    if (script)
        writeFile(program, "#!/bin/sh\nexec '" + QFile::encodeName(probe) + "' \"$0\"\n",
                  executable);
    else
        copyProbe(program);

    DesktopProgramStarter starter;
    const auto failure = startAsClicked(starter, program).failure;
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QCOMPARE(readReport().filter(QStringLiteral("arg ")).constLast(),
             QStringLiteral("arg ") + program);
}

void TestProgramStart::refusals_data()
{
    QTest::addColumn<QString>("name"); // inside the scratch folder; empty for the text alone
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executableBit");
    QTest::addColumn<QString>("reason");

    QTest::newRow("prompt text") << "" << Parts::pathPrompt << QByteArray() << false
                                 << "No such file";
    QTest::newRow("dialog's starting name") << ""
                                            << "*.exe" << QByteArray() << false << "No such file";
    QTest::newRow("empty") << ""
                           << "" << QByteArray() << false << "No such file";
    // The literal keeps the NUL and the x after it. Cut at the NUL, the text would be /bin/true, a
    // program that exists and would start.
    QTest::newRow("text with NUL")
        << "" << QStringLiteral("/bin/true\0x") << QByteArray() << false << "No such file";
    QTest::newRow("folder") << "folder"
                            << "" << QByteArray() << false << "folder";
    // A correct first line is not enough; the file must also be marked as executable.
    QTest::newRow("no execute bit") << "script"
                                    << "" << QByteArray("#!/bin/sh\n") << false << "execute";
    QTest::newRow("not a desktop entry")
        << "bad.desktop"
        << "" << QByteArray("plain words\n") << false << "not a valid desktop entry";
    // The start's own check of the folder, as for every program.
    QTest::newRow("desktop entry's folder gone")
        << "gone.desktop"
        << ""
        << "[Desktop Entry]\nType=Application\nName=Emu\nExec=" + QFile::encodeName(probe) +
               "\nPath=/nonexistent/folder\n"
        << false << "The program's folder \"/nonexistent/folder\" could not be entered";
    // execve's own failure comes back from the child.
    QTest::newRow("not a program")
        << "garbage"
        << "" << QByteArray("plain words\n") << true << "Exec format error";
}

void TestProgramStart::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QByteArray, content);
    QFETCH(bool, executableBit);
    QFETCH(QString, reason);

    if (!name.isEmpty()) {
        text = m_scratch.filePath(name);
        if (name == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(text));
        else
            writeFile(text, content, executableBit ? executable : plain);
    }

    DesktopProgramStarter starter;
    const auto failure = startAsClicked(starter, text).failure;
    QVERIFY2(failure, "nothing should have started");
    QVERIFY2(failure->contains(reason, Qt::CaseInsensitive), qPrintable(*failure));
    QVERIFY(!QFile::exists(m_report));
}

void TestProgramStart::announcement_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("told"); // binary, window class, name

    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Emu\nExec=/bin/true\n";
    QTest::newRow("a program: its file's name")
        << "mgba-qt" << QByteArray("#!/bin/sh\n") << QStringList{"mgba-qt", "mgba-qt", ""};
    QTest::newRow("a Windows program: the .exe's name")
        << "Game.exe" << QByteArray("MZ") << QStringList{"Game.exe", "Game.exe", ""};
    QTest::newRow("an entry that names its class")
        << "emu.desktop" << entry + "StartupWMClass=EmuWindow\n"
        << QStringList{"true", "EmuWindow", "Emu"};
    QTest::newRow("an entry that does not: the Exec program's")
        << "plain.desktop" << entry << QStringList{"true", "true", "Emu"};
    QTest::newRow("a script named as an entry: its file's name")
        << "run.desktop" << QByteArray("#!/bin/sh\n")
        << QStringList{"run.desktop", "run.desktop", ""};
}

// What a click tells the desktop of a start (BIN, WMCLASS, and the name where the user typed
// none), from the same reading of the file as what starts.
void TestProgramStart::announcement()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    const QString path = m_scratch.filePath(file);
    writeFile(path, contents, executable);
    DesktopProgramStarter starter([] { return QStringLiteral("/usr/bin/wine"); });
    const ProgramStarter::Resolved resolved = starter.resolve(path);
    QVERIFY2(!resolved.failure, qPrintable(resolved.failure.value_or(QString())));
    QTEST(QStringList({resolved.binary, resolved.windowClass, resolved.name}), "told");
}

QString TestProgramStart::makeProgram(const QString &kind, const QByteArray &exec)
{
    const QString program = m_scratch.filePath(
        kind == u"entry" ? QStringLiteral("emu.desktop")
                         : (kind == u"exe" ? QStringLiteral("Game.exe") : QStringLiteral("emu")));
    QFile::remove(program);
    if (kind == u"program")
        copyProbe(program);
    else if (kind == u"entry")
        writeFile(program, "[Desktop Entry]\nType=Application\nName=Emu\nExec=\"" +
                               QFile::encodeName(probe) + "\" " + exec + "\n");
    else
        writeFile(program, kind == u"exe" ? QByteArray("MZ") : QByteArray("#!/bin/sh\n"));
    return program;
}

void TestProgramStart::startsWithFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("exec");
    QTest::addColumn<QStringList>("names"); // files in the drop folder, in the order dropped
    QTest::addColumn<QList<QStringList>>("starts"); // each start's arguments after its program

    // Each a single argument as it stands: blanks, quotes, shell syntax, non-ASCII, a leading '-'
    // (which the absolute path puts after a '/').
    const QStringList awkward{"a game.nes", "it's \"quoted\" & $(touch pwned).nes",
                              "ゲーム ünï.nes", "-f leading.nes", "--help"};
    QList<QStringList> each;
    QStringList all;
    for (const QString &name : awkward) {
        all << "$drop/" + name;
        each << QStringList{"--rom", "$drop/" + name};
    }
    QTest::newRow("a program: after it, all in one start")
        << "program" << QByteArray() << awkward << QList<QStringList>{all};
    QTest::newRow("an entry with %f: a start a file")
        << "entry" << QByteArray("--rom %f") << awkward.mid(0, 2) << each.mid(0, 2);
    QTest::newRow("an entry with %F: one start")
        << "entry" << QByteArray("-x %F") << awkward << QList<QStringList>{QStringList{"-x"} + all};
    QTest::newRow("an entry with %U: file: URLs")
        << "entry" << QByteArray("%U") << awkward.mid(1, 2)
        << QList<QStringList>{{"file://$drop/it's%20%22quoted%22%20&%20$(touch%20pwned).nes",
                               "file://$drop/%E3%82%B2%E3%83%BC%E3%83%A0%20%C3%BCn%C3%AF.nes"}};
    QStringList windows{"$game"};
    for (const QString &name : awkward)
        windows << "Z:$windrop\\" + name;
    QTest::newRow("a Windows program: Windows paths on Wine's Z: drive")
        << "exe" << QByteArray() << awkward << QList<QStringList>{windows};
}

// Dropped files reach the started program exactly as they are named, each a word of its own.
void TestProgramStart::startsWithFiles()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, exec);
    QFETCH(QStringList, names);
    QFETCH(QList<QStringList>, starts);

    const QString drop = QFileInfo(m_scratch.path()).canonicalFilePath() + QStringLiteral("/drop");
    QVERIFY(QDir().mkpath(drop));
    QStringList paths;
    for (const QString &name : names) {
        paths << drop + u'/' + name;
        writeFile(paths.constLast(), "game");
    }
    const QString program = makeProgram(kind, exec);
    DesktopProgramStarter starter([] { return probe; });

    // Told to the desktop as the click's start is.
    const ProgramStarter::Resolved clicked = starter.resolve(program);
    const QList<ProgramStarter::Resolved> resolved =
        starter.resolveWithFiles(program, droppedFiles(paths));
    QCOMPARE(resolved.size(), starts.size());
    for (const ProgramStarter::Resolved &one : resolved)
        QCOMPARE(QStringList({one.binary, one.windowClass, one.name}),
                 QStringList({clicked.binary, clicked.windowClass, clicked.name}));

    QList<QStringList> given;
    const auto started =
        startWithFiles(starter, program, droppedFiles(paths), [&](const auto &one) {
            if (one.failure)
                return;
            given << readReport().filter(QStringLiteral("arg ")).mid(1);
            QFile::remove(m_report);
        });
    for (const ProgramStarter::Start &one : started)
        QVERIFY2(!one.failure, qPrintable(one.failure.value_or(QString())));
    QString windowsDrop = drop;
    windowsDrop.replace(u'/', u'\\');
    for (QStringList &arguments : starts) {
        for (QString &argument : arguments)
            argument =
                QStringLiteral("arg ") + QString(argument)
                                             .replace(QStringLiteral("$windrop"), windowsDrop)
                                             .replace(QStringLiteral("$drop"), drop)
                                             .replace(QStringLiteral("$game"), program);
    }
    QCOMPARE(given, starts);
    QVERIFY(!QFile::exists(drop + QStringLiteral("/pwned")));
}

void TestProgramStart::filesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("exec");
    QTest::addColumn<QStringList>("files"); // URLs; "$drop" is a folder holding "game.nes"
    QTest::addColumn<QString>("reason");

    const QString game = QStringLiteral("file://$drop/game.nes");
    QTest::newRow("a program, a web URL")
        << "program" << QByteArray() << QStringList{game, "https://example.org/g.nes"}
        << "\"https://example.org/g.nes\" is no local file, and the program takes only files";
    QTest::newRow("a program, a folder")
        << "program" << QByteArray() << QStringList{"file://$drop"}
        << "\"$drop\" is a folder, and the program takes only files";
    QTest::newRow("a program, no files")
        << "program" << QByteArray() << QStringList{} << "There are no files to open";
    QTest::newRow("a program, a name not UTF-8")
        << "program" << QByteArray() << QStringList{"file://$drop/%FF.nes"}
        << "\"file://$drop/%FF.nes\" is a file whose name is not UTF-8";
    QTest::newRow("a program that cannot start: its own reason")
        << "noexec" << QByteArray() << QStringList{game} << "no execute permission";
    QTest::newRow("an entry that takes no files")
        << "entry" << QByteArray("--fullscreen") << QStringList{game} << "It takes no files";
    QTest::newRow("an entry with %F, a web URL")
        << "entry" << QByteArray("%F") << QStringList{"ftp://example.org/g.nes"}
        << "is no local file";
    QTest::newRow("a Windows program, a backslash in a name")
        << "exe" << QByteArray() << QStringList{"file://$drop/back%5Cslash.nes"}
        << "\"$drop/back\\slash.nes\" has a backslash in its name, which a Windows program "
           "takes for the end of a folder";
}

// A drop that cannot be passed on as it stands starts nothing.
void TestProgramStart::filesRefused()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, exec);
    QFETCH(QStringList, files);
    QFETCH(QString, reason);

    const QString drop = m_scratch.filePath(QStringLiteral("drop-refused"));
    QVERIFY(QDir().mkpath(drop));
    writeFile(drop + QStringLiteral("/game.nes"), "game");
    writeFile(drop + QStringLiteral("/back\\slash.nes"), "game");
    // The name's own bytes, which no UTF-8 text holds; removed by those bytes, as QDir cannot.
    const QByteArray notText = QFile::encodeName(drop) + "/\xff.nes";
    const int made = ::open(notText.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(made >= 0);
    ::close(made);
    QList<QUrl> urls;
    for (const QString &file : files)
        urls << QUrl(QString(file).replace(QStringLiteral("$drop"), drop));
    reason.replace(QStringLiteral("$drop"), drop);

    DesktopProgramStarter starter([] { return probe; });
    const QList<ProgramStarter::Start> started =
        startWithFiles(starter, makeProgram(kind, exec), urls);
    ::unlink(notText.constData());
    QCOMPARE(started.size(), 1);
    QVERIFY2(started.constFirst().failure, "a program started");
    QVERIFY2(started.constFirst().failure->contains(reason),
             qPrintable(*started.constFirst().failure));
    QVERIFY(!QFile::exists(m_report));
}

void TestProgramStart::lastLinesOfErrorOutput_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("shown");

    // Blank lines at both ends are dropped, while the tab that indents the second line is kept.
    QTest::newRow("blank lines around") << QByteArray("\nUsage: emu [FILE]\n\tSee the manual.\n\n")
                                        << "Usage: emu [FILE]\n\tSee the manual.";
    QTest::newRow("no newline at the end") << QByteArray("a\nb") << "a\nb";
    QByteArray many;
    // Twelve lines, so the first two have to go: 3 to 12 are the last ten.
    for (int i = 1; i <= 12; ++i)
        many += "line " + QByteArray::number(i) + '\n';
    QTest::newRow("the last ten lines") << many
                                        << "line 3\nline 4\nline 5\nline 6\nline 7\nline "
                                           "8\nline 9\nline 10\nline 11\nline 12";
    // A line cut by the 2 KiB kept is left out rather than shown in part.
    const QByteArray longLine(3000, 'x');
    // 3000 + 6 = 3006 bytes, of which the last 2048 begin at byte 958, inside the long line. What
    // is left of that line is dropped and only "last" remains.
    const QByteArray cut = longLine + "\nlast\n";
    QTest::newRow("a line cut by the bound") << cut << "last";
    // There is no line break to cut at here, so the 2048 bytes kept are shown rather than nothing.
    QTest::newRow("one line longer than the bound") << longLine << QString(2048, u'x');
}

// What a failure's message shows of the program's error output: bounded, whole lines.
void TestProgramStart::lastLinesOfErrorOutput()
{
    QFETCH(QByteArray, written);
    int pipe[2];
    QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
    // The tail reads from this end of the pipe; the test closes only the end it writes to.
    ErrorOutputTail tail(pipe[0], ErrorOutputTail::Keeping);
    QSignalSpy finished(&tail, &ErrorOutputTail::finished);
    // At most 3006 bytes, which fit into a pipe's buffer, so the write does not block although
    // nothing reads yet.
    QCOMPARE(::write(pipe[1], written.constData(), size_t(written.size())), written.size());
    ::close(pipe[1]);
    // Closing the only writing end gives the tail its end of file. Until then it could not know
    // that no more lines will come.
    QVERIFY(finished.wait());
    QTEST(tail.lastLines(), "shown");
}

void TestProgramStart::errorOutputReachesKestrovasAndAFailuresMessage_data()
{
    QTest::addColumn<QString>("relayProgram");
    QTest::addColumn<QString>("kestrovasOwn"); // what Kestrova writes first

    QTest::newRow("through the relay") << relay << QString();
    const QString missing = QStringLiteral("/nonexistent/kestrova-relay");
    // Without a relay the start still succeeds. The warning about it is written before anything
    // from the program, so it heads the expected output.
    QTest::newRow("without a relay, through Kestrova")
        << missing
        << QStringLiteral("kestrova: The error output relay \"%1\" could not be started: %2.\n")
               .arg(missing, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// What the program writes to its standard error reaches Kestrova's, all of it and in order; a
// failure before its window brings its last ten lines.
void TestProgramStart::errorOutputReachesKestrovasAndAFailuresMessage()
{
    QFETCH(QString, relayProgram);
    QFETCH(QString, kestrovasOwn);
    const QString program = m_scratch.filePath(QStringLiteral("usage-emulator"));
    writeFile(program,
              "#!/bin/sh\n"
              "for i in $(seq 1 15); do echo \"line $i\" >&2; done\n"
              "printf 'Usage: emulator [OPTION]... [FILE]\\n\\n' >&2\n"
              "exit 2\n",
              executable);
    const QString output = m_scratch.filePath(QStringLiteral("usage-stderr"));
    DesktopProgramStarter starter(DesktopProgramStarter::wineOnPath, relayProgram);
    // Kestrova passes the output on while it runs, when there is no relay.
    StandardErrorTo redirected(output);
    const ProgramStarter::Start started = startAsClicked(starter, program);
    QVERIFY(!started.failure);
    QSignalSpy ended(started.program, &RunningProgram::ended);
    QVERIFY(ended.wait());
    QCOMPARE(ended.constFirst().at(0).toString(), QStringLiteral("exited with status 2"));
    QStringList expected;
    for (int i = 1; i <= 15; ++i)
        expected << QStringLiteral("line %1").arg(i);
    expected << QStringLiteral("Usage: emulator [OPTION]... [FILE]");
    QCOMPARE(ended.constFirst().at(1).toString(), expected.mid(6).join(u'\n'));
    QTRY_COMPARE(readFile(output),
                 (kestrovasOwn + expected.join(u'\n') + QStringLiteral("\n\n")).toUtf8());
}

// The program writes 8 MiB while Kestrova reads nothing, then goes on once Kestrova has let go
// of its output, as when the start is over or Kestrova has ended: it never blocks, gets no
// SIGPIPE, and all it wrote reaches Kestrova's standard error.
void TestProgramStart::errorOutputNeverWaitsOnKestrova()
{
    const QString program = m_scratch.filePath(QStringLiteral("chatty-emulator"));
    writeFile(program,
              "#!/bin/sh\n"
              "head -c 8388608 /dev/zero | tr '\\0' x >&2\n"
              ": >\"$0.written\"\n"
              "while [ ! -e \"$0.gate\" ]; do sleep 0.02; done\n"
              "for i in $(seq 1 2000); do echo \"after $i\" >&2; done\n"
              ": >\"$0.done\"\n",
              executable);
    const QString output = m_scratch.filePath(QStringLiteral("chatty-stderr"));
    DesktopProgramStarter starter(DesktopProgramStarter::wineOnPath, relay);
    ProgramStarter::Start started;
    {
        StandardErrorTo redirected(output);
        started = startAsClicked(starter, program);
    }
    QVERIFY(!started.failure);
    QSignalSpy ended(started.program, &RunningProgram::ended);
    QVERIFY2(waitBusyFor(program + QStringLiteral(".written")), "the program blocked");
    started.program->forgetErrorOutput();
    QFile gate(program + QStringLiteral(".gate"));
    QVERIFY(gate.open(QIODevice::WriteOnly));
    QVERIFY2(waitBusyFor(program + QStringLiteral(".done")), "the program stopped");
    QVERIFY(ended.wait());
    QCOMPARE(ended.constFirst().at(0).toString(), QString()); // no SIGPIPE, no failure
    QByteArray expected(8388608, 'x');
    for (int i = 1; i <= 2000; ++i)
        expected += "after " + QByteArray::number(i) + '\n';
    QTRY_COMPARE(QFileInfo(output).size(), expected.size());
    QVERIFY(readFile(output) == expected);
}

// An application object without a GUI is enough: the signals and the reaping need its event loop,
// but no window is shown.
QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"

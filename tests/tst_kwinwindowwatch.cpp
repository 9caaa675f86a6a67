// SPDX-License-Identifier: MIT
#include "support/StandardErrorCapture.h"

#include "app/desktop/ProcessTree.h"
#include "app/kwin/KWinWindowWatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString watchPath = u"/org/kestrova/FirstWindowWatch"_s;
const QString watchInterface = u"org.kestrova.FirstWindowWatch"_s;

// What KWin was asked, in order, as "method argument".
class Calls
{
public:
    void add(const QString &call)
    {
        const QMutexLocker locked(&m_mutex);
        m_calls << call;
    }
    // Returns a copy made under the lock, so a test can search it while the fake's thread goes on
    // adding.
    QStringList all() const
    {
        const QMutexLocker locked(&m_mutex);
        return m_calls;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// A loaded script's object; its run() reads the script as KWin does.
class FakeScript : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")

public:
    FakeScript(Calls &calls, QString file, bool fails)
        : m_calls(calls), m_file(std::move(file)), m_fails(fails)
    {}
    // Written by run() in the fake's thread. Read it only after the "run" entry has shown up in
    // the calls.
    QByteArray text;

public Q_SLOTS:
    void run()
    {
        QFile file(m_file);
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        // Recorded after the read, so a test that sees this entry finds the text complete. The
        // path is the one the caller addressed, which shows where the watch looked for the script,
        // such as "run /Scripting/Script3".
        m_calls.add(u"run "_s + message().path());
        if (m_fails)
            sendErrorReply(u"org.kde.kwin.Scripting.FileError"_s, u"Could not open it"_s);
    }

private:
    Calls &m_calls;
    QString m_file;
    bool m_fails;
};

// KWin's scripting interface, as far as the watch uses it.
class FakeScripting : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")

public:
    // An aggregate, so {} means a KWin 6 that loads the script as number 3 and runs it.
    struct Answers
    {
        int id = 3;         // loadScript's answer; KWin gives -1 for a name already loaded
        bool kwin5 = false; // the script's object at /<id>, where KWin 5 puts it
        bool runFails = false;
    };

    FakeScripting(Calls &calls, Answers answers) : m_calls(calls), m_answers(answers) {}
    // Null until a load succeeds. It stays after unloadScript, so the text can still be read then.
    std::unique_ptr<FakeScript> script;

public Q_SLOTS:
    // The call is recorded before the answer is chosen, so a refused load counts as one call too.
    // A negative id is returned without creating any script object.
    int loadScript(const QString &file, const QString &name)
    {
        m_calls.add(u"loadScript "_s + name);
        if (m_answers.id < 0)
            return m_answers.id;
        // Created inside the slot, so the object belongs to the fake's thread and its run() is
        // carried out there as well.
        script = std::make_unique<FakeScript>(m_calls, file, m_answers.runFails);
        // With id 3 this gives "/3" for KWin 5 and "/Scripting/Script3" otherwise.
        const QString path =
            (m_answers.kwin5 ? u"/"_s : u"/Scripting/Script"_s) + QString::number(m_answers.id);
        // Registered before the id is returned: the caller may send run as soon as it has the
        // answer.
        connection().registerObject(path, script.get(), QDBusConnection::ExportAllSlots);
        return m_answers.id;
    }
    bool unloadScript(const QString &name)
    {
        m_calls.add(u"unloadScript "_s + name);
        return true;
    }

private:
    Calls &m_calls;
    Answers m_answers;
};

// KWin on the bus: a connection of its own, whose objects live in a thread of their own, as the
// watch's last call, the unload, waits for KWin's answer.
class FakeKWin
{
public:
    FakeKWin(const QString &address, FakeScripting::Answers answers)
        : m_bus(QDBusConnection::connectToBus(address, u"kwin"_s)), m_scripting(m_calls, answers)
    {
        // Moved before it is registered, so its slots run in m_thread while the test's thread may
        // be blocked in the unload.
        m_scripting.moveToThread(&m_thread);
        m_thread.start();
        m_bus.registerObject(u"/Scripting"_s, &m_scripting, QDBusConnection::ExportAllSlots);
        // The name is taken last: whoever finds org.kde.KWin on the bus also finds /Scripting
        // ready to answer.
        m_bus.registerService(u"org.kde.KWin"_s);
    }
    ~FakeKWin()
    {
        m_bus.unregisterService(u"org.kde.KWin"_s);
        m_bus.unregisterObject(u"/Scripting"_s, QDBusConnection::UnregisterTree);
        m_thread.quit();
        // The thread must have ended before the members go: destroying a running QThread aborts
        // the program.
        m_thread.wait();
        // Frees the connection name. Otherwise connectToBus would hand the next fake this old
        // connection instead of opening a new one.
        QDBusConnection::disconnectFromBus(u"kwin"_s);
    }

    QStringList calls() const { return m_calls.all(); }
    QByteArray scriptText() const { return m_scripting.script ? m_scripting.script->text : ""; }
    QDBusConnection &bus() { return m_bus; }

private:
    QDBusConnection m_bus;
    Calls m_calls;
    QThread m_thread;
    // Declared after m_calls and m_thread, as it holds a reference to the one and lives in the
    // other, and so is destroyed before both.
    FakeScripting m_scripting;
};

// Built from the connection's unique bus name: ":1.5" gives "kestrova-first-window-1_5".
QString pluginName()
{
    return u"kestrova-first-window-"_s +
           QDBusConnection::sessionBus().baseService().remove(u':').replace(u'.', u'_');
}

QStringList scriptFiles()
{
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).entryList({u"kestrova-*"_s});
}

// Sends what KWin's script sends for a new window, from the connection given, and waits for the
// answer: by then the watch has taken the call or turned it away.
void windowAdded(QDBusConnection &from, qint64 pid, const QStringList &names)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                       watchPath, watchInterface, u"WindowAdded"_s);
    // Names missing from the list are sent as empty strings, so {} leaves only the process id to
    // match by.
    call.setArguments({int(pid), names.value(0), names.value(1), names.value(2)});
    // Sent without blocking, since the watch takes the call in this same thread. The wait below
    // runs the event loop that delivers it. An error reply finishes the call too.
    const QDBusPendingCall answer = from.asyncCall(call);
    QTRY_VERIFY(answer.isFinished());
}

} // namespace

class TestKWinWindowWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void loadsRunsAndUnloadsItsScript_data();
    void loadsRunsAndUnloadsItsScript();
    void windowsThatEndAStart_data();
    void windowsThatEndAStart();
    void saysOnceWhyItCannotWatch_data();
    void saysOnceWhyItCannotWatch();

private:
    // Declared before m_bus, so the folder outlives the daemon whose socket lies in it.
    QTemporaryDir m_runtime;
    QProcess m_bus;
    QString m_address;
};

// A session bus of the test's own, and a runtime folder for the script's file.
void TestKWinWindowWatch::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    // Without forking, the daemon stays this QProcess's own child, so terminate() reaches it, and
    // its address arrives on standard output.
    m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s,
                                   u"--address=unix:dir="_s + m_runtime.path()});
    QVERIFY2(m_bus.waitForReadyRead(10000), "dbus-daemon gave no address");
    m_address = QString::fromUtf8(m_bus.readLine().trimmed());
    // sessionBus() connects at its first use and keeps that connection, so the address must be set
    // before the line below.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestKWinWindowWatch::cleanupTestCase()
{
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestKWinWindowWatch::loadsRunsAndUnloadsItsScript_data()
{
    QTest::addColumn<bool>("kwin5");
    QTest::addColumn<QString>("scriptPath");
    QTest::newRow("KWin 6") << false << u"/Scripting/Script3"_s;
    QTest::newRow("KWin 5") << true << u"/3"_s;
}

void TestKWinWindowWatch::loadsRunsAndUnloadsItsScript()
{
    QFETCH(bool, kwin5);
    QFETCH(QString, scriptPath);
    FakeKWin kwin(m_address, {3, kwin5, false});
    {
        KWinWindowWatch watch;
        QSignalSpy shown(&watch, &WindowWatch::windowShown);
        // Creating the watch asks nothing of KWin; the script is loaded at the first watch().
        QVERIFY(kwin.calls().isEmpty());
        watch.watch({"start-1", QCoreApplication::applicationPid(), u"emu"_s});
        QTRY_VERIFY(kwin.calls().contains(u"run "_s + scriptPath));
        QCOMPARE(kwin.calls().first(), u"loadScript "_s + pluginName());
        // The script calls back this connection, and unloads itself by its own name.
        const QByteArray script = kwin.scriptText();
        // The quotes make the whole name match: without them ":1.5" would also be found in
        // ":1.57".
        QVERIFY2(script.contains('"' + QDBusConnection::sessionBus().baseService().toUtf8() + '"'),
                 script.constData());
        QVERIFY(script.contains('"' + pluginName().toUtf8() + '"'));
        QVERIFY(script.contains('"' + watchPath.toUtf8() + '"'));
        // Its file is gone once KWin has read it.
        QTRY_COMPARE(scriptFiles(), QStringList());

        windowAdded(kwin.bus(), QCoreApplication::applicationPid(), {});
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toByteArray(), "start-1");
        // Watched once: a second start does not load it again.
        watch.watch({"start-2", 1, u"emu"_s});
    }
    // Unloaded before the watch was gone.
    QCOMPARE(kwin.calls(), QStringList({u"loadScript "_s + pluginName(), u"run "_s + scriptPath,
                                        u"unloadScript "_s + pluginName()}));
}

void TestKWinWindowWatch::windowsThatEndAStart_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("fromKWin");
    QTest::addColumn<bool>("ends");
    // The start's program is a shell that started a child; the class announced is "Emu".
    QTest::newRow("the program's window") << u"program"_s << QStringList() << true << true;
    QTest::newRow("its child's window") << u"child"_s << QStringList() << true << true;
    QTest::newRow("another process, the class announced")
        << u"other"_s << QStringList({u"emu-qt"_s, u"emu"_s, u""_s}) << true << true;
    // "EMU" has to match the announced "Emu", so letter case must not count. Process id 0 stands
    // for a window without a known process.
    QTest::newRow("no process, the desktop file name announced")
        << u"none"_s << QStringList({u""_s, u""_s, u"EMU"_s}) << true << true;
    QTest::newRow("another process, another class")
        << u"other"_s << QStringList({u"org.other.Program"_s}) << true << false;
    // Any client could call: only KWin's word counts.
    QTest::newRow("the program's process, named by another client")
        << u"program"_s << QStringList() << false << false;
}

void TestKWinWindowWatch::windowsThatEndAStart()
{
    QFETCH(QString, window);
    QFETCH(QStringList, names);
    QFETCH(bool, fromKWin);
    QFETCH(bool, ends);
    QProcess program;
    // The background sleep gives the shell a child, and wait keeps the shell alive as its parent.
    program.start(u"/bin/sh"_s, {u"-c"_s, u"sleep 30 & wait"_s});
    QVERIFY(program.waitForStarted());
    // The shell may have started without having forked yet, so its child is waited for.
    QTRY_COMPARE(ProcessTree::childrenOf(program.processId()).size(), 1);
    const qint64 child = ProcessTree::childrenOf(program.processId()).first().pid;
    // "other" is the test's own process: it is the shell's parent, so it is neither the program
    // nor one of its children.
    const qint64 pid = window == u"program" ? program.processId()
                       : window == u"child" ? child
                       : window == u"other" ? QCoreApplication::applicationPid()
                                            : 0;

    FakeKWin kwin(m_address, {});
    std::optional<QDBusConnection> stranger;
    if (!fromKWin)
        stranger = QDBusConnection::connectToBus(m_address, u"stranger"_s);
    {
        KWinWindowWatch watch;
        QSignalSpy shown(&watch, &WindowWatch::windowShown);
        watch.watch({"start", program.processId(), u"Emu"_s});
        QTRY_COMPARE(kwin.calls().size(), 2); // loaded and run
        windowAdded(stranger ? *stranger : kwin.bus(), pid, names);
        QCOMPARE(shown.count(), ends ? 1 : 0);
        // A start that is over ends at no window.
        watch.forget("start");
        // This window would end the start if it were still watched, so an unchanged count shows
        // that forget() worked, above all in the rows where nothing had ended it.
        windowAdded(kwin.bus(), program.processId(), {});
        QCOMPARE(shown.count(), ends ? 1 : 0);
    }
    stranger.reset();
    QDBusConnection::disconnectFromBus(u"stranger"_s);
    ::kill(pid_t(child), SIGTERM);
    // Killing the shell would not end the sleep, which is why the child gets its own signal first.
    program.kill();
    program.waitForFinished();
}

void TestKWinWindowWatch::saysOnceWhyItCannotWatch_data()
{
    QTest::addColumn<bool>("kwinRuns");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("runFails");
    QTest::addColumn<QString>("said");
    // Another compositor's session: nothing to tell.
    QTest::newRow("no KWin") << false << 0 << false << QString();
    QTest::newRow("KWin does not load it")
        << true << -1 << false << u"KWin did not load its script."_s;
    // Id 0 is a valid answer, as only a negative one refuses the load; the watch therefore goes on
    // to run, which fails.
    QTest::newRow("KWin does not run it")
        << true << 0 << true << u"KWin did not run its script: Could not open it."_s;
}

void TestKWinWindowWatch::saysOnceWhyItCannotWatch()
{
    QFETCH(bool, kwinRuns);
    QFETCH(int, id);
    QFETCH(bool, runFails);
    QFETCH(QString, said);
    std::optional<FakeKWin> kwin;
    if (kwinRuns)
        kwin.emplace(m_address, FakeScripting::Answers{id, false, runFails});
    // Capturing starts before the watch exists, so nothing it writes is missed.
    StandardErrorCapture standardError;
    {
        KWinWindowWatch watch;
        watch.watch({"start-1", 1, u"emu"_s});
        // A refused load ends after one call, a refused run after two. Without a fake there is no
        // list to wait on.
        if (kwin)
            QTRY_COMPARE(kwin->calls().size(), runFails ? 2 : 1);
        // The refusal's answer has come once the script's file is gone.
        QTRY_COMPARE(scriptFiles(), QStringList());
        QTest::qWait(50);
        // A second start after the failure must not repeat the message; the count of one below
        // checks that.
        watch.watch({"start-2", 1, u"emu"_s});
        QTest::qWait(50);
    }
    const QString written = QString::fromUtf8(standardError.written());
    if (said.isEmpty()) {
        QCOMPARE(written, QString());
        return;
    }
    QCOMPARE(written.count(u"kestrova: "_s), 1);
    QVERIFY2(written.startsWith(u"kestrova: KWin's windows cannot be followed: "_s + said),
             qPrintable(written));
    QVERIFY2(written.contains(u"ends only when the program ends or after 30 seconds"_s),
             qPrintable(written));
    // Nothing was left loaded in KWin.
    QCOMPARE(kwin->calls().filter(u"unloadScript"_s).size(), runFails ? 1 : 0);
}

// No GUI application is needed, but D-Bus delivery and the waits need the event loop of a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestKWinWindowWatch)
#include "tst_kwinwindowwatch.moc"

// SPDX-License-Identifier: MIT
#include "support/ChildProcesses.h"
#include "support/KestrovaParts.h"
#include "support/RecordingServices.h"
#include "support/ScratchFile.h"
#include "support/ShippedPictures.h"
#include "support/StartAsClicked.h"
#include "support/TestMain.h"

#include "app/launch/DesktopProgramStarter.h"
#include "app/pictures/PictureFileLoader.h"
#include "app/seams/RunningProgram.h"
#include "app/widgets/PictureBox.h"
#include "settings/PictureTable.h"
#include "toolbar/ToolbarWindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtEndian>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Meets the program with damaged pictures, odd path texts and names, started programs that end at
// once or never, and termination signals, and checks that each gives a report, a refusal or a
// clean end. The picture and name tests work the real windows through confirm() and the Parts
// helpers, while RecordingServices notes what was loaded and reported. The path and process tests
// use a real DesktopProgramStarter, and the signal test runs the whole program as a child. init()
// gives each row a fresh scratch folder; cleanup() kills the processes in m_started and deletes
// the windows left over.
const auto readable = QFile::ReadOwner | QFile::WriteOwner;
const auto executable = readable | QFile::ExeOwner;

// Builds the 14-byte file header and the 40-byte info header of a BMP, little-endian throughout.
// The values are claims that need not agree with what follows, which is what the callers want.
QByteArray bmpHeader(qint32 width, qint32 height, quint16 bitsPerPixel, quint32 fileSize)
{
    // Fields not set below stay zero, among them the compression, where zero means plain pixels.
    QByteArray header(54, '\0');
    char *data = header.data();
    data[0] = 'B';
    data[1] = 'M';
    qToLittleEndian<quint32>(fileSize, data + 2);
    // Where the pixels begin: right after the two headers, 14 + 40 bytes.
    qToLittleEndian<quint32>(54, data + 10);
    qToLittleEndian<quint32>(40, data + 14);
    qToLittleEndian<qint32>(width, data + 18);
    qToLittleEndian<qint32>(height, data + 22);
    qToLittleEndian<quint16>(1, data + 26);
    qToLittleEndian<quint16>(bitsPerPixel, data + 28);
    return header;
}

// A GIF whose screen and only frame claim width x height, with one byte of pixel data.
QByteArray gifDeclaring(quint16 width, quint16 height)
{
    QByteArray gif("GIF89a");
    // Appends the low byte first, as GIF stores its numbers: 500, or 0x01f4, goes in as f4 01.
    const auto word = [&gif](quint16 value) {
        gif.append(char(value & 0xff)).append(char(value >> 8));
    };
    word(width);
    word(height);
    // The length is given because the bytes hold NULs, at which an append of a plain C string
    // would stop.
    gif.append("\x80\x00\x00", 3); // two-colour global table
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    gif.append(',');
    // The frame's left and top. It then repeats the screen's size, so the frame fits the screen
    // and only the lack of pixels is wrong.
    word(0);
    word(0);
    word(width);
    word(height);
    gif.append('\0');
    gif.append("\x02\x02\x44\x01\x00;", 6);
    return gif;
}

// An ICO whose one entry holds a BMP that declares width x height.
QByteArray icoDeclaring(qint32 width, qint32 height)
{
    // The picture inside an ICO has no file header, hence mid(14). Its height counts the rows of
    // colour and those of the mask, so it is doubled: 65535 is written as 131070.
    QByteArray dib = bmpHeader(width, height * 2, 32, 0).mid(14);
    // The picture data is now 40 + 64 = 104 bytes, far less than the declared size needs.
    dib.append(QByteArray(64, '\0'));
    QByteArray ico("\0\0\1\0\1\0", 6);
    // A width and height of zero mean 256 in this entry, whose fields are one byte each; the huge
    // size stands in the inner header alone.
    ico.append("\0\0\0\0\1\0\x20\0", 8);
    char size[4];
    qToLittleEndian(static_cast<quint32>(dib.size()), size);
    ico.append(size, 4);
    // Where the picture begins: after the 6-byte header and the one 16-byte entry.
    qToLittleEndian<quint32>(22, size);
    ico.append(size, 4);
    return ico + dib;
}

} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hostilePictureFiles_data();
    void hostilePictureFiles();
    void hostilePathTexts_data();
    void hostilePathTexts();
    void programThatExitsAtOnceLeavesNoZombie();
    void programThatNeverExitsDoesNotHoldKestrova();
    void hostileNames_data();
    void hostileNames();
    void terminationSignalsEndCleanly_data();
    void terminationSignalsEndCleanly();

private:
    // Gives slot 1 the name through its settings window and presses "&OK".
    void confirm(ToolbarWindow &toolbar, const QString &name);

    // init() assigns a new folder here, which destroys the previous one and deletes its files.
    std::unique_ptr<QTemporaryDir> m_scratch; // fresh for each test
    // Processes that would outlive the test; cleanup() kills them even when a check has failed.
    QList<pid_t> m_started;
};

void TestHostileInput::init()
{
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
}

void TestHostileInput::cleanup()
{
    // SIGKILL, since a process cannot catch or ignore it.
    for (pid_t pid : std::as_const(m_started))
        ::kill(pid, SIGKILL);
    m_started.clear();
    // The loop runs over a list returned by value, so deleting windows does not disturb it. A
    // settings window closed by confirm() is only hidden and still counts here.
    for (QWidget *window : QApplication::topLevelWidgets())
        delete window;
    // Parts::settingsWindow() is asked by slot number, so a window left behind could be taken for
    // the next test's own.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// The checks in here return from this function alone. After a failure the caller goes on, though
// the test is already marked as failed.
void TestHostileInput::confirm(ToolbarWindow &toolbar, const QString &name)
{
    Parts::settingsButton(&toolbar, 1)->click();
    SettingsWindow *settings = Parts::settingsWindow(1);
    QVERIFY2(settings->isVisible(), "slot 1's settings window did not show");
    QLineEdit *nameField = Parts::nameField(settings);
    nameField->setText(name);
    // QLineEdit stops at 32767 characters unless told otherwise, and hostileNames() passes over a
    // million. A name cut short would leave the long case untested.
    QCOMPARE(nameField->text().size(), name.size()); // no length limit cuts the name
    Parts::okButton(settings)->click();
    QVERIFY(!settings->isVisible());
}

// Each hostile file fails its load with a report, and the slot shows what the choice had set
// before it: nothing when the generic picture fails first, the generic one when the last
// entry's own picture fails after every other entry's mismatch.
void TestHostileInput::hostilePictureFiles_data()
{
    // Each of the ten kinds runs twice, once in place of either file, which makes 20 rows.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("genericFails"); // else the last entry's picture fails

    // The test picks the file to make by comparing with these exact texts. A kind it does not know
    // would leave the file missing, a different case from the one named.
    const QStringList kinds{QStringLiteral("empty"),
                            QStringLiteral("truncated BMP header"),
                            QStringLiteral("BMP 65535x65535"),
                            QStringLiteral("GIF 65535x65535"),
                            QStringLiteral("ICO 65535x65535"),
                            QStringLiteral("folder"),
                            QStringLiteral("symlink loop"),
                            QStringLiteral("FIFO"),
                            QStringLiteral("link to /dev/zero"),
                            QStringLiteral("unreadable")};
    for (const QString &kind : kinds) {
        QTest::addRow("%s, generic picture", qPrintable(kind)) << kind << true;
        QTest::addRow("%s, entry picture", qPrintable(kind)) << kind << false;
    }
}

void TestHostileInput::hostilePictureFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, genericFails);
    // Root is not held back by permission bits, so the load would succeed and the row would fail
    // for no fault.
    if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("Running as root, which reads any file: no file is unreadable");

    const QString folder = m_scratch->filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(folder));
    const QString generic = QString(PictureTable::genericFile);
    const PictureTable::Entry &last = PictureTable::entries.back();
    const QString entry = QString(last.file);
    // Both pictures start out good, so the one replaced below is the only cause of a failure.
    for (const QString &file : {generic, entry})
        writeFile(folder + u'/' + file, readFile(shippedPicture(file)));
    const QString hostile = folder + u'/' + (genericFails ? generic : entry);
    // The name has to be free, since mkdir, link and mkfifo do not replace an existing file.
    QVERIFY(QFile::remove(hostile));
    const QByteArray path = QFile::encodeName(hostile);

    if (kind == QLatin1String("empty")) {
        writeFile(hostile, {});
    } else if (kind == QLatin1String("truncated BMP header")) {
        // 30 bytes reach just past the bits per pixel at offset 28: size and depth can be read,
        // but the rest of the header is gone.
        writeFile(hostile, bmpHeader(121, 41, 24, 15006).left(30));
    } else if (kind == QLatin1String("BMP 65535x65535")) {
        // As long as its header says, so only Qt's own limits stand in the way; sparse.
        const qint64 size = 54 + qint64(65535) * 65535 * 4;
        writeFile(hostile, bmpHeader(65535, 65535, 32, 0));
        // Grows the file to 54 + 65535 × 65535 × 4 = 17179344954 bytes. The sum is done in qint64
        // because 65535 × 65535 alone overflows a 32-bit int.
        QVERIFY(QFile(hostile).resize(size));
    } else if (kind == QLatin1String("GIF 65535x65535")) {
        writeFile(hostile, gifDeclaring(65535, 65535));
    } else if (kind == QLatin1String("ICO 65535x65535")) {
        writeFile(hostile, icoDeclaring(65535, 65535));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(hostile));
    } else if (kind == QLatin1String("symlink loop")) {
        const QString other = folder + QStringLiteral("/other");
        // Each link names the other, so following them never arrives at a file. The first can be
        // made although its target is not there yet.
        QVERIFY(QFile::link(hostile, other));
        QVERIFY(QFile::link(other, hostile));
    } else if (kind == QLatin1String("FIFO")) {
        // Nobody writes to this pipe, so an ordinary open for reading would block and the test
        // would hang.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == QLatin1String("link to /dev/zero")) {
        // Reading this to its end would never finish, so the load has to give up by itself.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), hostile));
    } else if (kind == QLatin1String("unreadable")) {
        // The contents are a good picture; the empty permissions are all that is wrong.
        writeFile(hostile, readFile(shippedPicture(genericFails ? generic : entry)), {});
    }

    RecordingServices recording;
    PictureFileLoader loader;
    // A real loader, pointed at the prepared folder, with recorders for the rest.
    const SystemServices services{recording.starter, loader, recording.reporter, recording.desktop,
                                  folder};
    ToolbarWindow toolbar(services);
    toolbar.show();
    // The last entry's name makes the entries before it mismatch first, which brings in the
    // generic picture before the entry's own.
    confirm(toolbar, last.name);

    // One report for the whole choice, although several entries may ask for the generic picture.
    QCOMPARE(recording.reporter.messages.size(), 1);
    QVERIFY2(recording.reporter.messages.constFirst().contains(QDir::toNativeSeparators(hostile)),
             qPrintable(recording.reporter.messages.constFirst()));
    QCOMPARE(recording.reporter.windows.constFirst(), Parts::settingsWindow(1));

    PictureBox *slot = Parts::picture(&toolbar, 1);
    if (genericFails) {
        QVERIFY2(!slot->hasPicture(), "a picture was set although every load failed");
    } else {
        // The generic picture is drawn by a second box of the same size, so both images went
        // through the same scaling and can be compared pixel by pixel.
        PictureBox expected;
        expected.resize(slot->size());
        expected.setPicture(loader.load(folder + u'/' + generic).image);
        QVERIFY(slot->hasPicture());
        // Both are turned into the same format, without alpha, so that only the colours count.
        QCOMPARE(slot->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 expected.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

// Each text gives a start or a reported failure, at once and without a shell.
void TestHostileInput::hostilePathTexts_data()
{
    QTest::addColumn<QString>("text");    // "@" stands for the scratch folder
    QTest::addColumn<QString>("program"); // made under this name with an execute bit, if any
    QTest::addColumn<bool>("starts");

    // 65536 characters in one name, far over what Linux takes for a name or a path.
    const QString longText = QStringLiteral("@/") + QString(64 * 1024, u'x');
    QTest::newRow("blanks only") << "   "
                                 << "" << false;
    QTest::newRow("tab and blanks") << " \t "
                                    << "" << false;
    QTest::newRow("64 KiB") << longText << "" << false;
    // Repeated slashes count as one, so this would mean /bin/true if it were not too long for a
    // path.
    QTest::newRow("64 KiB of slashes")
        << QString(64 * 1024, u'/') + QStringLiteral("bin/true") << "" << false;
    // A file "run" does exist here and in other failing rows. It would start if the text were
    // trimmed, split or handed to a shell, and its marker would give that away.
    QTest::newRow("newline, no such file") << "@/run\n"
                                           << "run" << false;
    QTest::newRow("newline in the name") << "@/line\nbreak"
                                         << "line\nbreak" << true;
    QTest::newRow("control characters in the name")
        << QStringLiteral("@/bell\a\x1b[31m") << QStringLiteral("bell\a\x1b[31m") << true;
    QTest::newRow("command after a semicolon") << "@/run; touch @/pwned"
                                               << "run" << false;
    QTest::newRow("command substitution") << "$(touch @/pwned)"
                                          << "" << false;
    QTest::newRow("backquotes") << "`touch @/pwned`"
                                << "" << false;
    QTest::newRow("pipe") << "@/run | touch @/pwned"
                          << "run" << false;
    QTest::newRow("and") << "@/run && touch @/pwned"
                         << "run" << false;
    // The same characters are harmless in the name of a real file, which has to start.
    QTest::newRow("shell characters in the name") << "@/a;b|c&d$(e)`f`>g"
                                                  << "a;b|c&d$(e)`f`>g" << true;
    QTest::newRow("quoted path") << "\"@/run\""
                                 << "run" << false;
    // The text is the path of one file and is not split into a program and its arguments.
    QTest::newRow("path with an argument") << "@/run --help"
                                           << "run" << false;
    QTest::newRow("dangling symlink") << "@/dangling"
                                      << "" << false;
    // A folder has execute bits too, yet it is no program.
    QTest::newRow("folder") << "@"
                            << "" << false;
    // Half a pair cannot be encoded in a file name. If it were dropped, "run" would start.
    QTest::newRow("unpaired surrogate")
        << QStringLiteral("@/run") + QChar(0xd800) << "run" << false;
}

void TestHostileInput::hostilePathTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, program);
    QFETCH(bool, starts);
    const QString folder = m_scratch->path();
    // Replaces each "@", so the touch commands in the texts name a file in the scratch folder too.
    text.replace(u'@', folder);
    const QString marker = m_scratch->filePath(QStringLiteral("ran"));
    if (!program.isEmpty()) {
        // The script writes down how many arguments it got, which proves both that it ran and how.
        writeFile(folder + u'/' + program,
                  "#!/bin/sh\necho \"$#\" > '" + QFile::encodeName(marker) + "'\n", executable);
    }
    QVERIFY(QFile::link(QStringLiteral("gone"), m_scratch->filePath(QStringLiteral("dangling"))));
    const QString cwd = QDir::currentPath();
    // A relative text is looked up in the scratch folder, and anything started by mistake leaves
    // its files there.
    QDir::setCurrent(folder);

    DesktopProgramStarter starter;
    const std::optional<QString> failure = startAsClicked(starter, text).failure;
    // Put back before the first check below, which may return early.
    QDir::setCurrent(cwd);

    if (starts) {
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        const auto arguments = [&marker] {
            QFile ran(marker);
            return ran.open(QIODevice::ReadOnly) ? ran.readAll() : QByteArray();
        };
        // The program runs on its own, so its marker is polled for. An empty answer, from a
        // missing or half-made file, is simply tried again.
        QTRY_COMPARE(arguments(), QByteArray("0\n")); // it ran, with no arguments
    } else {
        // Blanks alone do not count as a reason.
        QVERIFY2(failure && !failure->trimmed().isEmpty(), "no reason given for the failure");
        QVERIFY2(!QFile::exists(marker), "a program ran for a text that names none");
    }
    QVERIFY2(!QFile::exists(m_scratch->filePath(QStringLiteral("pwned"))), "a shell ran the text");
}

void TestHostileInput::programThatExitsAtOnceLeavesNoZombie()
{
    const QString program = m_scratch->filePath(QStringLiteral("quick"));
    // A status other than zero, so that the text below shows the real status being passed on.
    writeFile(program, "#!/bin/sh\nexit 3\n", executable);
    DesktopProgramStarter starter;
    QStringList endings;
    for (int i = 0; i < 20; ++i) {
        const ProgramStarter::Start started = startAsClicked(starter, program);
        QVERIFY(!started.failure);
        // The endings are gathered while QTRY_COMPARE below waits, as it keeps the event loop
        // running.
        connect(started.program, &RunningProgram::ended, this,
                [&endings](const QString &how) { endings << how; });
    }
    // Reaped as each ends, while Kestrova's event loop runs on.
    QTRY_COMPARE(endings, QStringList(20, QStringLiteral("exited with status 3")));
    // A zombie is a child that has ended without being waited for; twenty starts would show one
    // easily.
    QVERIFY2(ChildProcesses::now().zombies == 0, "a started program left a zombie behind");
}

void TestHostileInput::programThatNeverExitsDoesNotHoldKestrova()
{
    const QString program = m_scratch->filePath(QStringLiteral("forever"));
    const QString pidFile = m_scratch->filePath(QStringLiteral("pid"));
    // The number is written under another name and then moved, so pidFile is complete as soon as
    // it exists. exec keeps the process number, so $$ is also that of the sleep.
    writeFile(program,
              "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + ".new'\nmv '" +
                  QFile::encodeName(pidFile) + ".new' '" + QFile::encodeName(pidFile) +
                  "'\nexec sleep 600\n",
              executable);

    DesktopProgramStarter starter;
    QVERIFY(!startAsClicked(starter, program).failure); // returned while the program runs on
    QTRY_VERIFY(QFile::exists(pidFile));
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    // Must hold before the number reaches cleanup(): toInt() gives 0 for a text it cannot read,
    // and kill() with 0 would strike the test's own process group.
    QVERIFY(pid > 0);
    // Noted before the checks that follow, so that the sleep is killed even if one of them fails.
    m_started << pid;

    // Its own session: a Ctrl+C or hang-up meant for Kestrova does not reach it.
    QVERIFY(::getsid(pid) > 0);
    // getsid(0) and getpgid(0) ask for the test's own session and group.
    QVERIFY(::getsid(pid) != ::getsid(0));
    QVERIFY(::getpgid(pid) != ::getpgid(0));
    QVERIFY(ChildProcesses::now().zombies == 0);
}

// Names that no table entry can equal: a clean mismatch, a generic load for each entry and no
// report.
void TestHostileInput::hostileNames_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("1 MiB") << QString(1024 * 1024, u'p');
    // Begins like a short name, for a comparison that would stop at the shorter length.
    QTest::newRow("1 MiB after pec") << QStringLiteral("pec") + QString(1024 * 1024, u'c');
    QTest::newRow("lone high surrogate") << QString(QChar(0xd800));
    QTest::newRow("lone low surrogate before pec") << QChar(0xdc00) + QStringLiteral("pec");
    QTest::newRow("pec and half an emoji") << QStringLiteral("pec") + QChar(0xd83d);
    QTest::newRow("reversed surrogate pair") << QString(QChar(0xde00)) + QChar(0xd83d);
    // The accent belongs to the last letter, so a comparison that drops or skips marks would see
    // "pec".
    QTest::newRow("combining acute on pec") << QStringLiteral("pec\u0301");
    QTest::newRow("combining acute inside pec") << QStringLiteral("pe\u0301c");
    QTest::newRow("bleem with a combining mark") << QStringLiteral("ble\u0308em!");
    QTest::newRow("combining marks alone") << QString(1000, QChar(0x0301));
    QTest::newRow("byte order mark") << QStringLiteral("\ufeffpec");
    // A comparison of C strings would end at the NUL and find "pec".
    QTest::newRow("NUL after pec") << QStringLiteral("pec") + QChar(u'\0');
    // Compatibility normalisation turns these letters into plain "pec", so the names have to be
    // compared without it.
    QTest::newRow("full-width pec") << QStringLiteral("\uff50\uff45\uff43");
}

void TestHostileInput::hostileNames()
{
    QFETCH(QString, name);
    RecordingServices recording;
    ToolbarWindow toolbar(recording.services);
    toolbar.show();
    confirm(toolbar, name);

    const QString generic = recording.services.pictureFolder + u'/' + PictureTable::genericFile;
    // One load of the generic picture for each table entry, and no other file.
    QCOMPARE(recording.loader.loaded, QStringList(PictureTable::entries.size(), generic));
    QVERIFY2(recording.reporter.messages.isEmpty(),
             qPrintable(recording.reporter.messages.join(u'\n')));
    // A name that matches nothing still leaves the slot with the generic picture.
    QVERIFY(Parts::picture(&toolbar, 1)->hasPicture());
}

void TestHostileInput::terminationSignalsEndCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestHostileInput::terminationSignalsEndCleanly()
{
    QFETCH(int, signal);
    QProcess kestrova;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the child run where there is no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kestrova.setProcessEnvironment(environment);
    kestrova.start(QStringLiteral(KESTROVA_PROGRAM), {});
    QVERIFY2(kestrova.waitForStarted(), qPrintable(kestrova.errorString()));

    // Only once Kestrova catches the signal is a clean end its own doing.
    const auto catches = [&kestrova, signal] {
        QFile status(QStringLiteral("/proc/%1/status").arg(kestrova.processId()));
        // No answer yet counts as not caught; the caller asks again.
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // SigCgt is a hexadecimal mask in which signal n has bit n - 1: SIGTERM, 15, is bit
            // 14, or 0x4000.
            if (line.startsWith("SigCgt:"))
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1) != 0;
        }
        return false;
    };
    QTRY_VERIFY2(catches(), "Kestrova never set up its signal handling");
    QCOMPARE(::kill(pid_t(kestrova.processId()), signal), 0);
    QVERIFY2(kestrova.waitForFinished(), "Kestrova did not end on the signal");
    // A process killed by the signal itself would count as a crash here, so this proves that it
    // left by exiting.
    QCOMPARE(kestrova.exitStatus(), QProcess::NormalExit);
    const QByteArray errors = kestrova.readAllStandardError();
    QVERIFY2(kestrova.exitCode() == 0, errors.constData());
    // Sanitizers print these words, and some of their findings leave the exit code at 0.
    QVERIFY2(!errors.contains("ERROR") && !errors.contains("runtime error"), errors.constData());
}

KESTROVA_TEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"

// SPDX-License-Identifier: MIT
#include "support/KestrovaParts.h"
#include "support/RecordingServices.h"
#include "support/ScratchFile.h"
#include "support/StandardErrorCapture.h"
#include "support/TestMain.h"

#include "app/slots/SlotFile.h"
#include "app/slots/SlotMemory.h"
#include "app/startup/SlotSetup.h"
#include "app/widgets/MessageBoxReporter.h"
#include "app/widgets/PictureBox.h"
#include "settings/PictureTable.h"
#include "settings/SettingsWindow.h"
#include "toolbar/ToolbarWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Gives the path the loader is expected to record for a name: the first table entry that matches
// exactly, case included, or else the generic picture.
QString pictureOf(const QString &name)
{
    for (const PictureTable::Entry &entry : PictureTable::entries)
        if (entry.name == name)
            return u"/pictures/"_s + entry.file;
    return u"/pictures/"_s + PictureTable::genericFile;
}

// Fills a slot through the same controls a user has. The settings window is looked up after the
// click, since it may not exist before. setText() gets past the path field's refusal of typing.
void confirmSlot(ToolbarWindow &toolbar, int slot, const QString &program, const QString &name)
{
    Parts::settingsButton(&toolbar, slot)->click();
    SettingsWindow *settings = Parts::settingsWindow(slot);
    Parts::pathField(settings)->setText(program);
    Parts::nameField(settings)->setText(name);
    Parts::okButton(settings)->click();
}

// A file that cannot be opened reads as empty, so a comparison with expected contents fails
// instead of the helper.
QByteArray contentsOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The tests join a ToolbarWindow, a SlotSetup and, where wanted, a SlotMemory on a scratch file.
// They call fill() once the toolbar is shown, then check the controls, the recorded messages and
// the file.
class TestSlotSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void slotsFilledAtStartAsOkFillsThem_data();
    void slotsFilledAtStartAsOkFillsThem();
    void onlyConfirmedSlotsAreWrittenAndOnlyWhenAsked();
    void memoryThatFailsIsReportedAndKestrovaGoesOn();
    void badLinesAreQuotedVisibly_data();
    void badLinesAreQuotedVisibly();
};

void TestSlotSetup::cleanup()
{
    // Settings windows made by fill() must be gone with their toolbar, hidden ones included, since
    // the list holds these too.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a test left a window behind");
}

void TestSlotSetup::slotsFilledAtStartAsOkFillsThem_data()
{
    // A null array means that no file is written at all, which is not the same as an empty file.
    QTest::addColumn<QByteArray>("remembered");
    QTest::addColumn<SlotTexts>("given");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("described"); // what a screen reader hears of the slot

    QTest::newRow("from the command line")
        << QByteArray() << SlotTexts{u"/usr/games/fceux"_s, u"pec"_s} << u"/usr/games/fceux"_s
        << u"pec"_s << u"pec"_s;
    // Only the first "=" of a line separates key and value, so this program is "/opt/my
    // games/a=b". The space is kept as well.
    QTest::newRow("from the memory")
        << QByteArray("[Slot 4]\nprogram=/opt/my games/a=b\nname=vgs\n") << SlotTexts{}
        << u"/opt/my games/a=b"_s << u"vgs"_s << u"vgs"_s;
    // The two sources are merged text by text, not slot by slot: "/new" replaces "/old" while
    // "bleem!" survives.
    QTest::newRow("the command line's program wins, the memory's name stays")
        << QByteArray("[Slot 4]\nprogram=/old\nname=bleem!\n") << SlotTexts{u"/new"_s, std::nullopt}
        << u"/new"_s << u"bleem!"_s << u"bleem!"_s;
    // Without a name the slot is described by the last part of the program's path, "stella",
    // though the name field still shows its prompt.
    QTest::newRow("a program alone: the name's prompt stays, the slot is the program's")
        << QByteArray() << SlotTexts{u"/usr/games/stella"_s, std::nullopt} << u"/usr/games/stella"_s
        << Parts::namePrompt << u"stella"_s;
    QTest::newRow("a name alone: the slot holds no program yet")
        << QByteArray() << SlotTexts{std::nullopt, u"unknown emulator"_s} << Parts::pathPrompt
        << u"unknown emulator"_s << u"empty"_s;
}

// The settings window is made hidden with the texts, the picture is the name's, a screen reader
// hears the name, and a click starts the program, as after "&OK".
void TestSlotSetup::slotsFilledAtStartAsOkFillsThem()
{
    QFETCH(QByteArray, remembered);
    QFETCH(SlotTexts, given);
    QFETCH(QString, program);
    QFETCH(QString, name);
    QFETCH(QString, described);
    constexpr int slot = 4;
    QTemporaryDir folder;
    const QString fileName = folder.filePath(u"slots.conf"_s);
    // The file is closed at the end of this block, so its contents are on disk before the memory
    // reads them.
    if (!remembered.isNull()) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(remembered) == remembered.size());
    }

    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    // Made after the toolbar it works on, and so destroyed before it.
    SlotSetup setup(toolbar, seams.reporter, SlotMemory(fileName));
    toolbar.show();
    SlotTable fromCommandLine{};
    // Slots count from 1 and the table from 0, so slot 4 is entry 3.
    fromCommandLine[slot - 1] = given;
    setup.fill(fromCommandLine);

    QVERIFY2(seams.reporter.messages.isEmpty(), qPrintable(seams.reporter.messages.join(u'\n')));
    QVERIFY(Parts::settingsWindowExists(slot));
    SettingsWindow *settings = Parts::settingsWindow(slot);
    QVERIFY(!settings->isVisible());
    QCOMPARE(Parts::pathField(settings)->text(), program);
    QCOMPARE(Parts::nameField(settings)->text(), name);
    QCOMPARE(seams.loader.loaded.last(), pictureOf(name));
    QVERIFY(Parts::picture(&toolbar, slot)->hasPicture());
    QCOMPARE(Parts::picture(&toolbar, slot)->accessibleName(), u"Slot 4: "_s + described);
    // Filling one slot must leave the others usable and make no settings windows for them.
    for (int other = 1; other <= ToolbarWindow::slotCount; ++other) {
        QVERIFY(Parts::settingsButton(&toolbar, other)->isEnabled());
        QCOMPARE(Parts::settingsWindowExists(other), other == slot);
    }

    Parts::picture(&toolbar, slot)->click();
    // The starter gets the path field's text as it stands; in the row with a name alone that is
    // the prompt.
    QCOMPARE(seams.starter.started, QStringList{program});
    // Neither filling a slot nor starting its program rewrites the file: it stays the same byte
    // for byte.
    if (!remembered.isNull())
        QCOMPARE(contentsOf(fileName), remembered);
}

void TestSlotSetup::onlyConfirmedSlotsAreWrittenAndOnlyWhenAsked()
{
    QTemporaryDir folder;
    // The folder "kestrova" does not exist yet, so the first write has to make it.
    const QString fileName = folder.filePath(u"kestrova/slots.conf"_s);
    SlotTable fromCommandLine{};
    fromCommandLine[0] = {u"/usr/games/fceux"_s, u"pec"_s};

    {
        RecordingServices seams;
        ToolbarWindow toolbar(seams.services);
        // With no memory, a confirmed slot is set up on the toolbar but nothing reaches the disk.
        SlotSetup setup(toolbar, seams.reporter, std::nullopt);
        toolbar.show();
        setup.fill(fromCommandLine);
        confirmSlot(toolbar, 2, u"/usr/games/stella"_s, u"vgs"_s);
        QVERIFY2(QDir(folder.path()).isEmpty(), "Kestrova wrote without being asked to");
    }

    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    SlotSetup setup(toolbar, seams.reporter, SlotMemory(fileName));
    toolbar.show();
    setup.fill(fromCommandLine);
    QVERIFY2(!QFileInfo::exists(fileName), "a slot given on the command line was written");

    confirmSlot(toolbar, 2, u"/usr/games/stella"_s, u"vgs"_s);
    SlotTable expected{};
    expected[1] = {u"/usr/games/stella"_s, u"vgs"_s};
    // A new SlotMemory reads the file back, so this checks what is on disk and not what the first
    // one holds. Slot 1 is still missing, as it was not confirmed.
    QVERIFY2(SlotMemory(fileName).recall().slots == expected, contentsOf(fileName).constData());

    // Confirmed as it came from the command line: now it is written.
    Parts::settingsButton(&toolbar, 1)->click();
    Parts::okButton(Parts::settingsWindow(1))->click();
    expected[0] = fromCommandLine[0];
    QVERIFY2(SlotMemory(fileName).recall().slots == expected, contentsOf(fileName).constData());
    QVERIFY2(seams.reporter.messages.isEmpty(), qPrintable(seams.reporter.messages.join(u'\n')));
}

void TestSlotSetup::memoryThatFailsIsReportedAndKestrovaGoesOn()
{
    QTemporaryDir folder;
    const QString plainFile = folder.filePath(u"plain"_s);
    QFile file(plainFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[Slot 2]\nname=vgs\nbad line\n") > 0);
    // Closing writes out the buffered text before the memory reads the file.
    file.close();

    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    // The file reads with a bad line, and no folder can be made beneath it.
    SlotSetup reading(toolbar, seams.reporter, SlotMemory(plainFile));
    // Its path runs through "plain", which is a file and not a folder, so each write must fail.
    SlotSetup writing(toolbar, seams.reporter, SlotMemory(plainFile + u"/slots.conf"_s));
    toolbar.show();
    reading.fill({});
    QCOMPARE(seams.reporter.messages.size(), 1);
    // The report names the toolbar as its window, since no settings window is open yet.
    QCOMPARE(seams.reporter.windows.constFirst(), &toolbar);
    QVERIFY2(seams.reporter.messages[0].contains(plainFile) &&
                 seams.reporter.messages[0].contains(u"line 3: "_s),
             qPrintable(seams.reporter.messages[0]));
    QCOMPARE(Parts::nameField(Parts::settingsWindow(2))->text(), u"vgs"_s);

    // Cleared so that the count below covers only the confirmation.
    seams.reporter.messages.clear();
    confirmSlot(toolbar, 5, u"/usr/games/stella"_s, u"pec"_s);
    // Both memories were asked: the first kept a copy of its bad file and wrote, the second failed.
    QCOMPARE(seams.reporter.messages.size(), 1);
    QVERIFY2(seams.reporter.messages[0].contains(u"Cannot remember slot 5"_s),
             qPrintable(seams.reporter.messages[0]));
    // The slot is filled even though one memory could not keep it.
    QCOMPARE(seams.loader.loaded.last(), pictureOf(u"pec"_s));
    QVERIFY(Parts::settingsButton(&toolbar, 5)->isEnabled());
    // The copy holds the file as it was, bad line included, so rewriting it loses nothing.
    QCOMPARE(contentsOf(plainFile + u".bad"_s), QByteArray("[Slot 2]\nname=vgs\nbad line\n"));
}

void TestSlotSetup::badLinesAreQuotedVisibly_data()
{
    QTest::addColumn<QByteArray>("line"); // as the file holds it
    QTest::addColumn<QString>("quoted");  // as the message quotes it

    QTest::newRow("ordinary") << QByteArray("vgs at last") << u"vgs at last"_s;
    // The length is given because the text would otherwise end at the NUL: 3 letters, the NUL and
    // 4 letters make 8 bytes.
    QTest::newRow("NUL") << QByteArray("bad\0line", 8) << u"bad\\0line"_s;
    QTest::newRow("escape sequences")
        << QByteArray("\x1b[2J\x1b[31mred\x1b[0m") << u"\\x1b[2J\\x1b[31mred\\x1b[0m"_s;
    // The character takes three bytes in UTF-8 but is quoted as one code, so the line is decoded
    // before it is escaped.
    QTest::newRow("right-to-left override")
        << QByteArray("evil\u202etxt.exe") << u"evil\\u202etxt.exe"_s;
}

// A damaged file's line shows what it holds, the same in the box and on standard error, and
// nothing in it cuts the message short.
void TestSlotSetup::badLinesAreQuotedVisibly()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, quoted);
    QTemporaryDir folder;
    const QString fileName = folder.filePath(u"slots.conf"_s);
    writeFile(fileName, "[Slot 2]\nname=vgs\n" + line + "\n[Slot 3]\nprogram\n");

    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    MessageBoxReporter shown;
    // Passes each recorded report on to the real reporter, so one run yields the recorded text,
    // the box and the standard error output.
    seams.reporter.onReport = [&] {
        shown.report(seams.reporter.windows.constLast(), seams.reporter.messages.constLast());
    };
    SlotSetup setup(toolbar, seams.reporter, SlotMemory(fileName));
    toolbar.show();
    QString boxText;
    // Queued before fill(), which does not return while the message box is open.
    QTimer::singleShot(0, &toolbar, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY2(box, "no message box came up");
        boxText = box->text();
        box->accept();
    });
    // Started just before fill() and read right after it, so it holds this one report and nothing
    // else.
    StandardErrorCapture standardError;
    setup.fill({});
    const QByteArray written = standardError.written();

    QCOMPARE(seams.reporter.messages.size(), 1);
    const QString message = seams.reporter.messages.constFirst();
    QCOMPARE(written, "kestrova: " + message.toUtf8() + '\n');
    QCOMPARE(boxText, message);
    const QString expected =
        u"line 3: \""_s + quoted + u"\" is neither a section nor a key=value line\n"_s +
        u"line 5: \"program\" is neither a section nor a key=value line\nThe other slots are "_s;
    QVERIFY2(message.contains(expected), qPrintable(message));
    // Line breaks are the only unprintable characters allowed. A raw escape or a right-to-left
    // override would fail isPrint().
    for (const QChar c : message)
        QVERIFY2(c == u'\n' || c.isPrint(), qPrintable(message));
    QCOMPARE(Parts::nameField(Parts::settingsWindow(2))->text(), u"vgs"_s);
}

KESTROVA_TEST_MAIN(TestSlotSetup)
#include "tst_slotsetup.moc"

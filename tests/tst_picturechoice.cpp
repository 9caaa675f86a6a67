// SPDX-License-Identifier: MIT
#include "support/KestrovaParts.h"
#include "support/RecordingServices.h"
#include "support/TestMain.h"

#include "app/widgets/PictureBox.h"
#include "settings/PictureTable.h"
#include "settings/SettingsWindow.h"
#include "toolbar/ToolbarWindow.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// One pixel stands for the whole picture. That works as long as each test picture has a single
// colour and no two files compared here share one.
QRgb shownColour(PictureBox &box)
{
    return box.grab().toImage().pixel(box.rect().center());
}

QRgb colourOf(const QString &file)
{
    return RecordingLoader::pictureFor(QStringLiteral("/pictures/") + file).pixel(0, 0);
}

// The table's size is unsigned and Qt's lists count with a signed type, hence the cast.
QStringList repeated(const QString &file, std::size_t times)
{
    return QStringList(static_cast<qsizetype>(times), file);
}

const QString generic = PictureTable::genericFile;
const PictureTable::Entry &lastEntry = PictureTable::entries.back();

} // namespace

// Checks which pictures a confirmed name loads, in what order, and what the slot shows afterwards.
// The table is walked from its first entry: each mismatch loads the generic picture, a match loads
// the entry's own and ends the walk, and so does a failed load. choice() tests this on one
// settings window with a recording loader whose failures are set for each row, while the last test
// goes through the toolbar to see that other slots stay as they were.
class TestPictureChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
    void onlyTheConfirmedSlotChanges();
};

// An entry with n entries before it costs n generic loads and then its own. "psemu pro" is third,
// so two generic loads come before psemubut.gif.
void TestPictureChoice::choice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("loads"); // in order
    QTest::addColumn<QString>("shown");     // empty: the picture from before "&OK"

    const QStringList none;
    const QStringList mismatch = repeated(generic, PictureTable::entries.size());
    QTest::newRow("first entry") << "bleem!" << none << QStringList{"bleembut.bmp"}
                                 << "bleembut.bmp";
    QTest::newRow("third entry") << "psemu pro" << none
                                 << repeated(generic, 2) + QStringList{"psemubut.gif"}
                                 << "psemubut.gif";
    QTest::newRow("exclamation in file name")
        << "cheet!" << none << repeated(generic, 6) + QStringList{"cheet!.ico"} << "cheet!.ico";
    QTest::newRow("last entry") << QString(lastEntry.name) << none
                                << repeated(generic, PictureTable::entries.size() - 1) +
                                       QStringList{lastEntry.file}
                                << QString(lastEntry.file);
    // From here to "psemupro" no name matches: case and blanks count, and nothing is trimmed.
    QTest::newRow("prompt text") << Parts::namePrompt << none << mismatch << generic;
    QTest::newRow("empty") << "" << none << mismatch << generic;
    QTest::newRow("capital letter") << "Bleem!" << none << mismatch << generic;
    QTest::newRow("capitals") << "FPSE" << none << mismatch << generic;
    QTest::newRow("blank after") << "bleem! " << none << mismatch << generic;
    QTest::newRow("blank before") << " bleem!" << none << mismatch << generic;
    QTest::newRow("two blanks inside") << "psemu  pro" << none << mismatch << generic;
    QTest::newRow("no blank inside") << "psemupro" << none << mismatch << generic;

    // The first entry matches at once, so the missing generic picture is not even asked for.
    QTest::newRow("generic missing, first entry still shown")
        << "bleem!" << QStringList{generic} << QStringList{"bleembut.bmp"} << "bleembut.bmp";
    // The name is not the first entry's, so the generic picture is loaded, fails and ends the
    // choice. Nothing was set before, and the old picture stays.
    QTest::newRow("generic missing stops at the first mismatch")
        << "vgs" << QStringList{generic} << QStringList{generic} << "";
    // Five mismatches have already set the generic picture, so that is what remains when the
    // entry's own fails.
    QTest::newRow("entry missing after mismatches")
        << "blini!" << QStringList{"blinibut.bmp"}
        << repeated(generic, 5) + QStringList{"blinibut.bmp"} << generic;
    QTest::newRow("first entry missing")
        << "bleem!" << QStringList{"bleembut.bmp"} << QStringList{"bleembut.bmp"} << "";
}

void TestPictureChoice::choice()
{
    QFETCH(QString, name);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, loads);
    QFETCH(QString, shown);

    RecordingServices seams;
    for (const QString &file : failing)
        seams.loader.failing << QStringLiteral("/pictures/") + file;
    PictureBox box;
    box.resize(121, 41);
    // A colour set beforehand shows whether the choice left the box alone.
    QImage before(4, 4, QImage::Format_RGB32);
    before.fill(Qt::magenta);
    box.setPicture(before);

    SettingsWindow window(4, box, seams.services);
    // Both start as true, the wrong answer, so the check below also fails if the report never
    // calls back.
    bool lockedAtFailure = true;
    bool visibleAtFailure = true;
    bool released = false;
    connect(&window, &SettingsWindow::confirmed, this, [&] { released = true; });
    // Runs at the moment of the report, which is the only time the order can be seen: the
    // confirmed signal must have come and the window must be hidden by then.
    seams.reporter.onReport = [&] {
        lockedAtFailure = !released;
        visibleAtFailure = window.isVisible();
    };
    window.show();
    Parts::nameField(&window)->setText(name);
    Parts::okButton(&window)->click();

    QStringList expectedPaths;
    for (const QString &file : loads)
        expectedPaths << QStringLiteral("/pictures/") + file;
    QCOMPARE(seams.loader.loaded, expectedPaths);
    // An empty "shown" stands for the magenta set above.
    QCOMPARE(shownColour(box), shown.isEmpty() ? QColor(Qt::magenta).rgb() : colourOf(shown));

    // The choice ends at the first failed load, so only the last load can have failed.
    const bool lastLoadFailed = seams.loader.failing.contains(expectedPaths.constLast());
    QCOMPARE(seams.reporter.messages.size(), lastLoadFailed ? 1 : 0);
    if (!seams.reporter.messages.isEmpty()) {
        const QString message = seams.reporter.messages.constFirst();
        QVERIFY2(message.contains(expectedPaths.constLast()) &&
                     message.contains(QStringLiteral("Broken on purpose")),
                 qPrintable(message));
        QCOMPARE(seams.reporter.windows.constFirst(), &window);
        QVERIFY2(!lockedAtFailure && !visibleAtFailure,
                 "the failure came before the lock was released and the window hidden");
    }
}

// Slot 3 is neither the first nor the default of anything here, so a picture set on a fixed slot
// would be noticed.
void TestPictureChoice::onlyTheConfirmedSlotChanges()
{
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    Parts::settingsButton(&toolbar, 3)->click();
    SettingsWindow *settings = Parts::settingsWindow(3);
    Parts::nameField(settings)->setText(QStringLiteral("fpse"));
    Parts::okButton(settings)->click();

    // Slots count from 1, and the others must have no picture at all, not even the generic one.
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot)
        QCOMPARE(Parts::picture(&toolbar, slot)->hasPicture(), slot == 3);
    QCOMPARE(shownColour(*Parts::picture(&toolbar, 3)), colourOf(QStringLiteral("FPSEbut.ico")));
}

KESTROVA_TEST_MAIN(TestPictureChoice)
#include "tst_picturechoice.moc"

// SPDX-License-Identifier: MIT
#include "support/KestrovaParts.h"
#include "support/RecordingServices.h"
#include "support/TestMain.h"

#include "app/pictures/PictureFileLoader.h"
#include "app/widgets/PictureBox.h"
#include "settings/PictureTable.h"
#include "settings/SettingsWindow.h"
#include "support/ShippedPictures.h"
#include "toolbar/ProgramLaunch.h"
#include "toolbar/ToolbarWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Clicks through the window, so Qt decides which control is under the mouse.
void clickAt(QWidget *window, QPoint pos)
{
    // A widget has a window handle only once its native window exists, so the window must have
    // been shown before it can be clicked.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pos);
}

void clickOn(QWidget *control)
{
    // geometry() is relative to the parent, so its centre is a window position just for controls
    // that lie directly in their window. The click is sent whether or not the control is enabled,
    // which the tests of the lock make use of.
    clickAt(control->window(), control->geometry().center());
}

QList<bool> buttonStates(QWidget *window)
{
    QList<bool> states;
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot)
        states << Parts::settingsButton(window, slot)->isEnabled();
    return states;
}

QAccessibleInterface *accessible(QWidget *widget)
{
    // The interface belongs to Qt's accessibility cache, so callers use it and do not delete it.
    return QAccessible::queryAccessibleInterface(widget);
}

// Sets the slot's program as the user does: ">>", the path field, "&OK".
void chooseProgram(QWidget *toolbar, int slot, const QString &path)
{
    // The settings button must be enabled when this is called, so no other settings window may be
    // open. The click on "&OK" at the end hides the window and frees the buttons again, which lets
    // a test set up several slots one after another.
    clickOn(Parts::settingsButton(toolbar, slot));
    SettingsWindow *settings = Parts::settingsWindow(slot);
    Parts::pathField(settings)->setText(path);
    clickOn(Parts::okButton(settings));
}

// WCAG's relative luminance and contrast ratio, 1 to 21.
double luminance(QRgb rgb)
{
    // Undoes the sRGB curve for one colour channel. The straight part reaches up to 10 of 255 (10
    // / 255 is about 0.039) and the power curve begins at 11 (about 0.043).
    const auto linear = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double first = luminance(a), second = luminance(b);
    // The lighter colour always goes on top, so the order of the arguments does not matter. Equal
    // colours give 1, black and white give 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// How plainly a busy slot stands out from the idle one, from the two images: at each place along
// the slot's edge, the most the busy look changes a pixel within 4 pixels inwards (inside the
// 1-pixel border, which never changes), as a contrast ratio; the least of those, and the mean
// change of luminance over the whole slot.
struct BusyVisibility
{
    double edgeContrast = 0;
    double meanChange = 0;
};

// Both images must have the same size, since each pixel of one is compared with the pixel at the
// same place in the other.
BusyVisibility busyVisibility(const QImage &idle, const QImage &busy)
{
    const int width = idle.width(), height = idle.height();
    // Begins at 1, the ratio of two equal colours, so a place where nothing changed counts as 1.
    // The depth begins at 1 because depth 0 is the border itself.
    const auto strongest = [&](QPoint at, QPoint inwards) {
        double most = 1;
        for (int depth = 1; depth <= 4; ++depth) {
            const QPoint p = at + inwards * depth;
            most = std::max(most, contrast(idle.pixel(p), busy.pixel(p)));
        }
        return most;
    };
    // Begins at 21, the greatest ratio there is, so that the first place measured replaces it or
    // equals it.
    double least = 21;
    // The last 4 pixels at either end are left out, where the strips of two edges would meet. For
    // a slot of 121 by 41 that leaves x from 4 to 116 and y from 4 to 36, so 2 * 113 + 2 * 33 =
    // 292 places, and the weakest of them decides.
    for (int x = 4; x < width - 4; ++x) {
        least = std::min({least, strongest({x, 0}, {0, 1}), strongest({x, height - 1}, {0, -1})});
    }
    for (int y = 4; y < height - 4; ++y) {
        least = std::min({least, strongest({0, y}, {1, 0}), strongest({width - 1, y}, {-1, 0})});
    }
    // The change is summed as an absolute value, so pixels that get lighter do not cancel others
    // that get darker. For a slot of 121 by 41 the sum is then divided by 4961.
    double change = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            change += std::abs(luminance(idle.pixel(x, y)) - luminance(busy.pixel(x, y)));
    }
    return {least, change / (width * height)};
}

// Files as a file manager drags them: text/uri-list of file: URLs.
QMimeData *draggedFiles(const QStringList &paths)
{
    // The caller owns the result. The tests put it into a unique_ptr that outlives the events they
    // send, because drag events hold no more than a pointer to it.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// A drag over the picture, as Qt hands it to the widget under the pointer; whether it was taken.
bool dragOnto(QWidget *picture, const QMimeData *data)
{
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton,
                          {});
    QCoreApplication::sendEvent(picture, &enter);
    QDragMoveEvent move(QPoint(21, 20), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
    // The move begins with the answer the enter got, so a widget that leaves the move event alone
    // keeps to what it said when the drag came in.
    move.setAccepted(enter.isAccepted());
    QCoreApplication::sendEvent(picture, &move);
    return move.isAccepted();
}

void dropOnto(QWidget *picture, const QMimeData *data)
{
    // The tests hover with dragOnto() before they call this, as Qt delivers a drop to the widget
    // that took the drag before it.
    QDropEvent drop(QPointF(21, 20), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(picture, &drop);
}

// Whether the look differs from the idle one all over the picture: each 8 by 8 block inside the
// border holds a pixel that changed with a contrast of 3:1 or more.
bool changedAllOver(const QImage &idle, const QImage &shown)
{
    // A slot of 121 by 41 has 4 rows of 14 blocks, 56 in all, beginning at 1, 9, 17 and so on. The
    // 7 pixels left over at the right and at the bottom, just inside the border, are too few for a
    // block and are not looked at.
    for (int top = 1; top + 8 <= idle.height() - 1; top += 8) {
        for (int left = 1; left + 8 <= idle.width() - 1; left += 8) {
            bool changed = false;
            // Both inner loops stop at the first pixel that changed enough, since one is all a
            // block needs. A block without any settles the answer for the whole image.
            for (int y = top; y < top + 8 && !changed; ++y) {
                for (int x = left; x < left + 8 && !changed; ++x)
                    changed = contrast(idle.pixel(x, y), shown.pixel(x, y)) >= 3;
            }
            if (!changed)
                return false;
        }
    }
    return true;
}

// Round brackets make a list of slotCount equal entries; curly ones would take the two arguments
// as the elements themselves.
const QList<bool> allEnabled(ToolbarWindow::slotCount, true);
const QList<bool> allDisabled(ToolbarWindow::slotCount, false);

} // namespace

// Tests that open a toolbar declare RecordingServices before the ToolbarWindow built from it. The
// window is then destroyed first, while the services that record its last calls still exist. Qt
// Test finds the rows of a test through the slot of the same name with _data at its end, so the
// two must be renamed together.
class TestToolbarWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void layout();
    void buttonLock_data();
    void buttonLock();
    void pictureClickReadsThePathFieldAsItIs();
    void failedStartIsReported_data();
    void failedStartIsReported();
    void doubleClickStartsOnce();
    void buttonRectangleNeverReachesThePicture_data();
    void buttonRectangleNeverReachesThePicture();
    void closingSettingsThroughFrameKeepsProgramAndFreesButtons();
    void onlyTheToolbarsCloseEndsKestrova();
    void pressOrKeyDoesWhatAClickDoes_data();
    void pressOrKeyDoesWhatAClickDoes();
    void keys_data();
    void keys();
    void focusGoesStraightToSettingsAndBackToItsButton_data();
    void focusGoesStraightToSettingsAndBackToItsButton();
    void slotsSayWhatTheyHold_data();
    void slotsSayWhatTheyHold();
    void windowsAreWindowsNamedByTheirCaptions_data();
    void windowsAreWindowsNamedByTheirCaptions();
    void theControlUnderAPointIsTheOneOnTop();
    void eachButtonIsReadBeforeThePictureItLiesOn();
    void startShowsUntilTheProgramShowsOrEnds_data();
    void startShowsUntilTheProgramShowsOrEnds();
    void startsOverlap();
    void startWithoutAnnouncement();
    void startsEndWithKestrova();
    void announcedName_data();
    void announcedName();
    void failedStartShowsNothing_data();
    void failedStartShowsNothing();
    void busySlotShowsOnEveryPicture_data();
    void busySlotShowsOnEveryPicture();
    void dropStartsTheProgramWithTheFiles_data();
    void dropStartsTheProgramWithTheFiles();
    void dragShowsWhetherTheSlotTakesIt_data();
    void dragShowsWhetherTheSlotTakesIt();
    void dropLooksShowOnEveryPicture_data();
    void dropLooksShowOnEveryPicture();
    void startWithAFileWithoutAMouse_data();
    void startWithAFileWithoutAMouse();
};

void TestToolbarWindow::cleanup()
{
    // Qt Test calls this after each row, when the toolbar on the test's stack is gone. Hidden
    // windows are listed too, so a settings window that outlived its toolbar is caught even if it
    // was closed.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a test left a window behind");
}

void TestToolbarWindow::layout()
{
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();

    QCOMPARE(Parts::toolbarWindow(), &toolbar);
    QCOMPARE(toolbar.windowTitle(), QStringLiteral("Kestrova"));
    QCOMPARE(toolbar.geometry(), Parts::toolbarArea());
    // Equal minimum and maximum sizes are what keeps the user from resizing the toolbar.
    QCOMPARE(toolbar.minimumSize(), toolbar.maximumSize());
    QVERIFY(toolbar.windowFlags().testFlag(Qt::Tool));
    QVERIFY(toolbar.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!toolbar.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!toolbar.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!toolbar.windowIcon().isNull());
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.00"));

    // Holds the widget that Tab should reach next. Each round compares it with the slot's ">>" and
    // then moves it along the focus chain.
    QWidget *focus = Parts::settingsButton(&toolbar, 1);
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot) {
        // Boxes are 41 high but only 40 apart, so neighbours share one row of pixels: slot 1
        // covers rows 0 to 40 and slot 2 begins at row 40.
        const int top = 40 * (slot - 1);
        PictureBox *box = Parts::picture(&toolbar, slot);
        QCOMPARE(box->geometry(), QRect(0, top, 121, 41));
        QVERIFY(!box->hasPicture());
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        QCOMPARE(box->accessibleName(), QStringLiteral("Slot %1: empty").arg(slot));

        QPushButton *settings = Parts::settingsButton(&toolbar, slot);
        // The button fills the bottom right corner of its box: 96 + 25 is the box's width of 121,
        // and 24 + 17 its height of 41.
        QCOMPARE(settings->geometry(), QRect(96, top + 24, 25, 17));
        QCOMPARE(settings->text(), QStringLiteral(">>"));
        QCOMPARE(settings->accessibleName(), QStringLiteral("Slot %1 settings").arg(slot));
        QCOMPARE(focus, settings); // Tab runs from the top slot down
        focus = focus->nextInFocusChain();
        // The chain also holds widgets that take no focus, such as the pictures, and Tab passes
        // over them. The chain is a ring, so after the last slot the search still ends, at the
        // latest on a button met before.
        while (focus->focusPolicy() == Qt::NoFocus)
            focus = focus->nextInFocusChain();
    }
    QCOMPARE(buttonStates(&toolbar), allEnabled);
    QVERIFY2(!Parts::settingsWindowExists(1), "no settings window exists at start");
}

void TestToolbarWindow::buttonLock_data()
{
    QTest::addColumn<int>("slot");
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot)
        QTest::addRow("slot %d", slot) << slot;
}

void TestToolbarWindow::buttonLock()
{
    QFETCH(int, slot);
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();

    clickOn(Parts::settingsButton(&toolbar, slot));
    QCOMPARE(buttonStates(&toolbar), allDisabled);
    SettingsWindow *settings = Parts::settingsWindow(slot);
    QVERIFY(settings->isVisible());
    QCOMPARE(settings->windowTitle(), QStringLiteral("Settings (No. %1)").arg(slot));

    // While locked, another slot's ">>" opens nothing.
    const int other = slot % ToolbarWindow::slotCount + 1;
    // The other slot is the next one, with the last wrapping round to the first: slot 2 tries 3,
    // slot 6 tries 6 % 6 + 1 = 1.
    clickOn(Parts::settingsButton(&toolbar, other));
    QVERIFY(!Parts::settingsWindowExists(other));

    clickOn(Parts::okButton(settings));
    // "&OK" only hides the window. The object stays, so the pointer fetched above can still be
    // asked.
    QVERIFY(!settings->isVisible());
    QCOMPARE(buttonStates(&toolbar), allEnabled);
    QCOMPARE(seams.starter.started, QStringList());
}

void TestToolbarWindow::pictureClickReadsThePathFieldAsItIs()
{
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();

    // A slot never set up starts its prompt text, and the read makes its window, hidden.
    clickAt(&toolbar, Parts::pictureSpot(3));
    // Reading the slot's path goes through its settings window even if nobody has opened it, so
    // the program asked for is the text the path field begins with.
    QCOMPARE(seams.starter.started, QStringList{Parts::pathPrompt});
    SettingsWindow *settings = Parts::settingsWindow(3);
    QVERIFY(!settings->isVisible());

    // A program chosen in the open window counts at once, before "&OK"; blanks stay as they are.
    clickOn(Parts::settingsButton(&toolbar, 3));
    const QString chosen = QStringLiteral("/opt/my emus/run me");
    Parts::pathField(settings)->setText(chosen);
    Parts::nameField(settings)->setText(QStringLiteral("pec"));
    clickAt(&toolbar, Parts::pictureSpot(3));
    clickAt(&toolbar, Parts::pictureSpot(3));
    // mid(1) leaves out the prompt text started by the first click. What remains is one start for
    // each of the two clicks, with the blanks in the path kept.
    QCOMPARE(seams.starter.started.mid(1), (QStringList{chosen, chosen}));
    // The emulator name was typed but never confirmed with "&OK", so no picture may have been
    // looked up for it.
    QVERIFY2(seams.loader.loaded.isEmpty(), "a picture click chose a picture");
}

void TestToolbarWindow::failedStartIsReported_data()
{
    QTest::addColumn<QString>("path");  // empty: the field as a new window has it
    QTest::addColumn<bool>("hint");     // tells the user to choose the slot's program
    QTest::addColumn<QString>("shown"); // empty: the path as it is

    QTest::newRow("no program chosen yet") << QString() << true << QString();
    // "*.exe" is what the field holds after a cancelled first browse. It counts as no program, so
    // the user gets the hint, while the same text with a blank behind it counts as a path the user
    // chose.
    QTest::newRow("first browse cancelled") << QStringLiteral("*.exe") << true << QString();
    QTest::newRow("a program that is gone")
        << QStringLiteral("/opt/emus/gone") << false << QString();
    QTest::newRow("like the prompt, but not it") << QStringLiteral("*.exe ") << false << QString();
    QTest::newRow("a name with an escape sequence")
        << QStringLiteral("/opt/\x1b[2Jemu") << false << QStringLiteral("/opt/\\x1b[2Jemu");
}

void TestToolbarWindow::failedStartIsReported()
{
    QFETCH(QString, path);
    QFETCH(bool, hint);
    QFETCH(QString, shown);

    RecordingServices seams;
    // Makes the recording starter answer each start with this text, so nothing is run and the
    // toolbar has a failure to report.
    seams.starter.failure = QStringLiteral("No such file or directory");
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    if (!path.isEmpty())
        chooseProgram(&toolbar, 2, path);

    clickAt(&toolbar, Parts::pictureSpot(2));
    QCOMPARE(seams.reporter.messages.size(), 1);
    QCOMPARE(seams.reporter.windows.constFirst(), &toolbar);
    const QString message = seams.reporter.messages.constFirst();
    // Most rows show the path unchanged and leave the column empty. The expected text is then the
    // path, or the prompt if the slot was never set up.
    if (shown.isEmpty())
        shown = path.isEmpty() ? Parts::pathPrompt : path;
    // Only the beginning is compared here, since the advice may follow. The reason given by the
    // system gets its full stop from the toolbar.
    QVERIFY2(message.startsWith(QStringLiteral("Cannot start the program \"%1\" of slot 2:\n"
                                               "No such file or directory.")
                                    .arg(shown)),
             qPrintable(message));
    // The button by its caption and as a screen reader names it.
    const QString advice = QStringLiteral(
        "Choose the program of slot 2 with its settings button, \">>\" (\"Slot 2 settings\").");
    // Checks both directions at once: the advice must be there, on a line of its own at the end,
    // when the row expects it, and must be missing when it does not.
    QCOMPARE(message.endsWith(u'\n' + advice), hint);
    QCOMPARE(buttonStates(&toolbar), allEnabled);
}

void TestToolbarWindow::doubleClickStartsOnce()
{
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();

    // A double click brings two presses and two releases to the window. If each pair counted as a
    // click, the program would run twice.
    QTest::mouseDClick(toolbar.windowHandle(), Qt::LeftButton, {}, Parts::pictureSpot(1));
    QCOMPARE(seams.starter.started.size(), 1);

    // A press that ends on another picture is no click.
    QTest::mousePress(toolbar.windowHandle(), Qt::LeftButton, {}, Parts::pictureSpot(1));
    // The count stays at 1, so neither the picture pressed nor the picture under the release has
    // taken this for a click.
    QTest::mouseRelease(toolbar.windowHandle(), Qt::LeftButton, {}, Parts::pictureSpot(3));
    QCOMPARE(seams.starter.started.size(), 1);
}

void TestToolbarWindow::buttonRectangleNeverReachesThePicture_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("enabled button") << false;
    QTest::newRow("disabled button") << true;
}

void TestToolbarWindow::buttonRectangleNeverReachesThePicture()
{
    QFETCH(bool, locked);
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    if (locked)
        clickOn(Parts::settingsButton(&toolbar, 6));

    // Slot 6 is left out because its settings window is what keeps the buttons locked in the
    // second row.
    for (int slot = 1; slot <= 5; ++slot) {
        const QRect rect = Parts::settingsButton(&toolbar, slot)->geometry();
        // bottomRight() is the last pixel inside the button. For slot 1 that is (120, 40), on the
        // row its box shares with the box of slot 2, so the click must reach neither of the two
        // pictures.
        for (const QPoint corner : {rect.topLeft(), rect.bottomRight(), rect.center()})
            clickAt(&toolbar, corner);
        // In the unlocked row the first of the three clicks opens the settings, and the other two
        // fall on a button that is disabled by then. Without "&OK" here the next slot's button
        // would stay disabled and its turn would test nothing new.
        if (!locked) {
            // Each enabled button opened its settings; release the lock for the next one.
            Parts::okButton(Parts::settingsWindow(slot))->click();
        }
    }
    QCOMPARE(seams.starter.started, QStringList());
}

void TestToolbarWindow::closingSettingsThroughFrameKeepsProgramAndFreesButtons()
{
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();

    clickOn(Parts::settingsButton(&toolbar, 2));
    SettingsWindow *settings = Parts::settingsWindow(2);
    Parts::pathField(settings)->setText(QStringLiteral("/bin/emu"));
    Parts::nameField(settings)->setText(QStringLiteral("fpse"));
    // close() stands for the frame's close box. It returns false if the window refuses to close.
    QVERIFY(settings->close());

    QVERIFY(!settings->isVisible());
    QCOMPARE(buttonStates(&toolbar), allEnabled);
    QVERIFY2(seams.loader.loaded.isEmpty(), "closing through the frame chose a picture");

    clickAt(&toolbar, Parts::pictureSpot(2));
    QCOMPARE(seams.starter.started, QStringList{QStringLiteral("/bin/emu")});

    clickOn(Parts::settingsButton(&toolbar, 2));
    // The same window comes back instead of a new one, which is why the name typed before is still
    // in its field although it was never confirmed.
    QCOMPARE(Parts::settingsWindow(2), settings);
    QVERIFY(settings->isVisible());
    QCOMPARE(Parts::nameField(settings)->text(), QStringLiteral("fpse"));
    settings->close();
}

void TestToolbarWindow::onlyTheToolbarsCloseEndsKestrova()
{
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    QSignalSpy closed(&toolbar, &ToolbarWindow::closed);
    // Watches Qt's own signal next to the toolbar's, to show which of the two tells that the
    // program is to end.
    QSignalSpy lastWindow(qApp, &QGuiApplication::lastWindowClosed);
    toolbar.show();

    clickOn(Parts::settingsButton(&toolbar, 6));
    QWidget *sizable = Parts::settingsWindow(6);
    QVERIFY(sizable->close());
    QVERIFY(toolbar.isVisible());
    QCOMPARE(closed.size(), 0);

    QVERIFY(toolbar.close());
    QCOMPARE(closed.size(), 1);
    // Qt does not report a last window closed even now that the toolbar has gone, so closed() is
    // the signal to rely on for ending the program.
    QCOMPARE(lastWindow.size(), 0);
}

void TestToolbarWindow::pressOrKeyDoesWhatAClickDoes_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("path"); // empty: the slot as it starts
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("named"); // the slot, as assistive technology names it

    QTest::newRow("program chosen")
        << 2 << QStringLiteral("/opt/emus/run me") << QString() << QStringLiteral("Slot 2: run me");
    QTest::newRow("no program chosen")
        << 5 << QString() << QStringLiteral("No such file or directory")
        << QStringLiteral("Slot 5: empty");
}

// Assistive technology presses a slot through its one action, Press, and the keyboard through
// Alt and the slot's number; the box stays out of the keyboard's way.
void TestToolbarWindow::pressOrKeyDoesWhatAClickDoes()
{
    QFETCH(int, slot);
    QFETCH(QString, path);
    QFETCH(QString, failure);
    QFETCH(QString, named);
    RecordingServices seams;
    // An empty text in the data stands for no failure and is not handed to the starter, whose own
    // default then stays in place.
    if (!failure.isEmpty())
        seams.starter.failure = failure;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    if (!path.isEmpty())
        chooseProgram(&toolbar, slot, path);

    QAccessibleInterface *slotButton = accessible(Parts::picture(&toolbar, slot));
    QCOMPARE(slotButton->role(), QAccessible::Button);
    QCOMPARE(slotButton->text(QAccessible::Name), named);
    QVERIFY2(!slotButton->state().focusable, "a slot offers itself to the keyboard");
    QAccessibleActionInterface *actions = slotButton->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                                  QStringLiteral("Start with a file\u2026")}));
    const QString key = QStringLiteral("Alt+%1").arg(slot);
    QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{key});

    // The press is carried out later, from the event loop. The check right after it must therefore
    // come before anything that runs events, and the QTRY that follows gives the start its chance.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY2(seams.starter.started.isEmpty(),
             "Press started the program inside the caller's call, which a message box would hold");
    QTRY_COMPARE(seams.starter.started.size(), 1);

    // Key shortcuts work in the active window only, so the toolbar has to be active before the key
    // is sent.
    QVERIFY(QTest::qWaitForWindowActive(&toolbar));
    QTest::keySequence(toolbar.windowHandle(), QKeySequence(key));
    clickAt(&toolbar, Parts::pictureSpot(slot));
    const QString program = path.isEmpty() ? Parts::pathPrompt : path;
    // One start each for the press action, the key and the click, all with the same path.
    QCOMPARE(seams.starter.started, QStringList(3, program));
    QVERIFY2(seams.starter.filesAsked.isEmpty(), "a click asked for a start with files");
    // Three empty lists, one for each start: none of the three ways hands the program an argument.
    QCOMPARE(seams.starter.startedArguments, QList<QStringList>(3));
    QCOMPARE(seams.reporter.messages.size(), failure.isEmpty() ? 0 : 3);
    if (!failure.isEmpty()) {
        // The three messages are compared with the first of themselves, which shows that the way a
        // start was asked for does not change what the user reads.
        QCOMPARE(seams.reporter.messages, QStringList(3, seams.reporter.messages.constFirst()));
        QCOMPARE(seams.reporter.windows, QList<QPointer<QWidget>>(3, &toolbar));
    }
}

void TestToolbarWindow::keys_data()
{
    QTest::addColumn<int>("focused"); // the slot whose ">>" has the focus
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<int>("opened");  // the slot whose settings window opens, or 0
    QTest::addColumn<int>("started"); // the slot whose program starts, or 0

    // 0 in the last two columns means no slot, since slots count from 1. A key on a focused ">>"
    // opens that slot's settings; Alt and a number starts a slot's program wherever the focus is.
    QTest::newRow("Return on a >>") << 2 << QKeySequence(Qt::Key_Return) << 2 << 0;
    QTest::newRow("keypad Enter on a >>")
        << 4 << QKeySequence(Qt::KeypadModifier | Qt::Key_Enter) << 4 << 0;
    QTest::newRow("Space on a >>") << 5 << QKeySequence(Qt::Key_Space) << 5 << 0;
    QTest::newRow("Alt and another slot's number")
        << 1 << QKeySequence(Qt::ALT | Qt::Key_3) << 0 << 3;
    QTest::newRow("Alt and the last slot's number")
        << 6 << QKeySequence(Qt::ALT | Qt::Key_6) << 0 << 6;
    QTest::newRow("a number alone") << 1 << QKeySequence(Qt::Key_3) << 0 << 0;
    QTest::newRow("Alt and a number past the slots")
        << 1 << QKeySequence(Qt::ALT | Qt::Key_7) << 0 << 0;
}

void TestToolbarWindow::keys()
{
    QFETCH(int, focused);
    QFETCH(QKeySequence, key);
    QFETCH(int, opened);
    QFETCH(int, started);
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    // Setting up all the slots also makes all their settings windows, hidden. The loop at the end
    // needs each of them to exist so that it can ask whether it is visible.
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot)
        chooseProgram(&toolbar, slot, QStringLiteral("/opt/emus/%1").arg(slot));
    QVERIFY(QTest::qWaitForWindowActive(&toolbar));

    Parts::settingsButton(&toolbar, focused)->setFocus();
    QTest::keySequence(toolbar.windowHandle(), key);

    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot)
        QCOMPARE(Parts::settingsWindow(slot)->isVisible(), slot == opened);
    QCOMPARE(buttonStates(&toolbar), opened ? allDisabled : allEnabled);
    QCOMPARE(seams.starter.started,
             started ? QStringList{QStringLiteral("/opt/emus/%1").arg(started)} : QStringList());
}

void TestToolbarWindow::focusGoesStraightToSettingsAndBackToItsButton_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("way");

    // Two slots by four ways of closing give eight rows. Each way has to bring the focus back to
    // the ">>" it came from.
    for (const int slot : {3, 6}) {
        for (const QString way : {"OK", "Return on OK", "Escape", "close box"})
            QTest::addRow("slot %d, %s", slot, qPrintable(way)) << slot << way;
    }
}

void TestToolbarWindow::focusGoesStraightToSettingsAndBackToItsButton()
{
    QFETCH(int, slot);
    QFETCH(QString, way);
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowActive(&toolbar));
    QPushButton *button = Parts::settingsButton(&toolbar, slot);
    button->setFocus();
    // Each hand-over of the focus until the settings window has it, as a screen reader hears of
    // it: the focus goes from the ">>" straight into the settings window.
    const auto named = [](const QWidget *widget) {
        return widget ? widget->objectName() : QStringLiteral("none");
    };
    // If the focus were dropped for a moment, there would be two entries, "button -> none" and
    // "none -> field". The comparison below allows one, straight from the button to the field.
    QStringList handovers;
    const QMetaObject::Connection watch =
        connect(qApp, &QApplication::focusChanged, this, [&](QWidget *old, QWidget *now) {
            handovers << named(old) + QStringLiteral(" -> ") + named(now);
        });
    QTest::keyClick(toolbar.windowHandle(), Qt::Key_Space);
    SettingsWindow *settings = Parts::settingsWindow(slot);
    QVERIFY(QTest::qWaitForWindowActive(settings));
    // Taken off before the settings window closes, so the list holds only the way in and not the
    // way back.
    disconnect(watch);
    QCOMPARE(handovers, QStringList{named(button) + QStringLiteral(" -> ") +
                                    named(QApplication::focusWidget())});
    QCOMPARE(buttonStates(&toolbar), allDisabled);

    if (way == u"OK") {
        clickOn(Parts::okButton(settings));
    } else if (way == u"Return on OK") {
        Parts::okButton(settings)->setFocus();
        QTest::keyClick(settings->windowHandle(), Qt::Key_Return);
    } else if (way == u"Escape") {
        // The focus is put into a text field first, so Escape has to close the window from there
        // as well and not just from a button.
        Parts::nameField(settings)->setFocus();
        QTest::keyClick(settings->windowHandle(), Qt::Key_Escape);
    } else {
        QVERIFY(settings->close());
    }

    QVERIFY(settings->isHidden());
    QCOMPARE(buttonStates(&toolbar), allEnabled);
    // The window system hands the activation back in its own time, so this is waited for. The
    // focus is compared only afterwards.
    QTRY_COMPARE(QApplication::activeWindow(), &toolbar);
    QCOMPARE(QApplication::focusWidget(), button);
}

void TestToolbarWindow::slotsSayWhatTheyHold_data()
{
    QTest::addColumn<QString>("path");      // chosen in the settings window; empty: none
    QTest::addColumn<QString>("name");      // typed in the settings window; empty: none
    QTest::addColumn<bool>("confirm");      // "&OK", else the close box
    QTest::addColumn<QString>("described"); // what the slot is said to hold

    const QString emu = QStringLiteral("/opt/emus/epsxe");
    // The name is a null string here, which tells the test not to open the settings window at all.
    // The row further down with "" is different: there the window opens and the field is emptied.
    QTest::newRow("as Kestrova starts") << QString() << QString() << false << "empty";
    QTest::newRow("program and name confirmed") << emu << "vgs" << true << "vgs";
    QTest::newRow("a name but no program") << QString() << "vgs" << true << "empty";
    QTest::newRow("first browse cancelled") << "*.exe"
                                            << "vgs" << true << "empty";
    // Only "&OK" confirms a name; the program is the slot's all the same.
    QTest::newRow("program, name unconfirmed") << emu << "vgs" << false << "epsxe";
    QTest::newRow("program, name emptied") << emu << "" << true << "epsxe";
    // The prompt left in the name field is no name, so the slot is called after the program's
    // file, just as with an empty field.
    QTest::newRow("program, the name's prompt") << emu << Parts::namePrompt << true << "epsxe";
}

void TestToolbarWindow::slotsSayWhatTheyHold()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, confirm);
    QFETCH(QString, described);
    constexpr int slot = 4;
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    // Skipped in the first row only, so that slot is described without its settings window ever
    // having been opened by the user.
    if (!path.isEmpty() || !name.isNull()) {
        clickOn(Parts::settingsButton(&toolbar, slot));
        SettingsWindow *settings = Parts::settingsWindow(slot);
        if (!path.isEmpty())
            Parts::pathField(settings)->setText(path);
        Parts::nameField(settings)->setText(name);
        if (confirm)
            clickOn(Parts::okButton(settings));
        else
            QVERIFY(settings->close());
    }

    // The name alone says it: a screen reader that reads the description too says it once.
    QAccessibleInterface *picture = accessible(Parts::picture(&toolbar, slot));
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("Slot 4: %1").arg(described));
    QCOMPARE(picture->text(QAccessible::Description), QString());
    // The settings button repeats what the slot holds and adds the key. It can be reached with Tab
    // and the picture cannot, so this is where a keyboard user hears it.
    QCOMPARE(accessible(Parts::settingsButton(&toolbar, slot))->text(QAccessible::Description),
             QStringLiteral("Slot 4: %1. Alt+4 starts it.").arg(described));
    QCOMPARE(accessible(Parts::settingsButton(&toolbar, slot))->text(QAccessible::Name),
             QStringLiteral("Slot 4 settings"));
}

void TestToolbarWindow::windowsAreWindowsNamedByTheirCaptions_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("assistive technology asks later") << false;
    // Qt may join the accessibility bus as it starts, before Kestrova makes its windows.
    QTest::newRow("assistive technology listens from the start") << true;
}

void TestToolbarWindow::windowsAreWindowsNamedByTheirCaptions()
{
    QFETCH(bool, listening);
    QAccessible::setActive(listening);
    // The switch applies to the whole process, so it is turned off again even when a failed
    // comparison leaves the function early. Otherwise it would carry over into later tests.
    const auto quiet = qScopeGuard([] { QAccessible::setActive(false); });
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();

    QCOMPARE(accessible(Parts::picture(&toolbar, 1))->role(), QAccessible::Button);
    QAccessibleInterface *window = accessible(&toolbar);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Kestrova"));
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot) {
        clickOn(Parts::settingsButton(&toolbar, slot));
        SettingsWindow *settings = Parts::settingsWindow(slot);
        window = accessible(settings);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Settings (No. %1)").arg(slot));
        // Closing frees the buttons, without which the next slot's ">>" would be disabled and its
        // settings window would never open.
        settings->close();
    }
}

void TestToolbarWindow::theControlUnderAPointIsTheOneOnTop()
{
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    const auto controlAt = [&toolbar](QPoint point) {
        // childAt() expects screen positions, so the point is moved from the toolbar's coordinates
        // first.
        const QPoint onScreen = toolbar.mapToGlobal(point);
        QAccessibleInterface *hit = accessible(&toolbar)->childAt(onScreen.x(), onScreen.y());
        return hit ? hit->object()->objectName() : QString();
    };

    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot) {
        const QPushButton *settings = Parts::settingsButton(&toolbar, slot);
        const QRect rect = settings->geometry();
        // At these points the button lies on top of its slot's picture. Both rectangles contain
        // them, so the answer depends on the stacking and not on geometry alone.
        for (const QPoint point : {rect.topLeft(), rect.center(), rect.bottomRight()})
            QCOMPARE(controlAt(point), settings->objectName());
        QCOMPARE(controlAt(Parts::pictureSpot(slot)), Parts::picture(&toolbar, slot)->objectName());
    }
}

// Screen readers that walk a window's children for the one at a point (Orca's mouse review) take
// the first that holds it.
void TestToolbarWindow::eachButtonIsReadBeforeThePictureItLiesOn()
{
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    clickOn(Parts::settingsButton(&toolbar, 1));
    SettingsWindow *settings = Parts::settingsWindow(1);
    const auto readingOrder = [](QWidget *window) {
        QAccessibleInterface *parent = accessible(window);
        QList<QObject *> order;
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface *child = parent->child(i);
            order << child->object();
            // The position a child is listed at and the position it reports must agree. If they do
            // not, an empty list is returned, which can never equal the expected one, so the
            // comparison fails.
            if (parent->indexOfChild(child) != i)
                return QList<QObject *>{}; // asked for its place, the child would be elsewhere
        }
        return order;
    };

    // Twelve entries for six slots, each slot's button directly before its picture, although the
    // picture is the larger of the two and lies beneath.
    QList<QObject *> expected;
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot)
        expected << Parts::settingsButton(&toolbar, slot) << Parts::picture(&toolbar, slot);
    QCOMPARE(readingOrder(&toolbar), expected);
    // No control lies on another here: the order stays as made.
    QCOMPARE(readingOrder(settings),
             (QList<QObject *>{Parts::pathField(settings), Parts::browseButton(settings),
                               Parts::nameField(settings), Parts::okButton(settings)}));
    settings->close();
}

void TestToolbarWindow::startShowsUntilTheProgramShowsOrEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message"); // empty: none

    QTest::newRow("its first window shows") << "window" << QString();
    QTest::newRow("it exits with status 0") << "exit" << QString();
    QTest::newRow("it fails before its window")
        << "failure"
        << "The program \"/opt/emus/epsxe\" of slot 2 exited with status 3 before it showed a "
           "window.";
    QTest::newRow("it fails with its last words")
        << "failure with output"
        << "The program \"/opt/emus/epsxe\" of slot 2 exited with status 3 before it showed a "
           "window.\nIts last words on its error output are in the details.";
    QTest::newRow("30 seconds pass") << "deadline" << QString();
}

void TestToolbarWindow::startShowsUntilTheProgramShowsOrEnds()
{
    QFETCH(QString, end);
    QFETCH(QString, message);
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    chooseProgram(&toolbar, 2, QStringLiteral("/opt/emus/epsxe"));
    PictureBox *picture = Parts::picture(&toolbar, 2);

    clickAt(&toolbar, Parts::pictureSpot(2));
    QCOMPARE(seams.starter.startupIds, QByteArrayList{"start-1"});
    // The order carries meaning: the start is announced first, because the program is given the
    // id, and the watch follows once the process has its number, 4000 here. The last word is the
    // window class to look for.
    QCOMPARE(seams.desktop.events, (QByteArrayList{"begin start-1", "watch start-1 4000 epsxe"}));
    const Desktop::Launch &launch = seams.desktop.launches.constFirst();
    QCOMPARE(QStringList({launch.name, launch.binary, launch.description, launch.windowClass}),
             QStringList({"epsxe", "epsxe", "Starting epsxe from slot 2 of Kestrova", "epsxe"}));
    QVERIFY(picture->isBusy());
    QVERIFY(accessible(picture)->state().busy);
    QCOMPARE(toolbar.cursor().shape(), Qt::BusyCursor);
    QVERIFY(!Parts::picture(&toolbar, 1)->isBusy());

    StartedProgram *program = seams.starter.programs.constFirst();
    if (end == u"window") {
        Q_EMIT seams.desktop.windowShown("start-1");
    } else if (end == u"exit") {
        Q_EMIT program->ended(QString());
    } else if (end == u"failure") {
        Q_EMIT program->ended(QStringLiteral("exited with status 3"));
    } else if (end == u"failure with output") {
        Q_EMIT program->ended(QStringLiteral("exited with status 3"),
                              QStringLiteral("Usage: epsxe [OPTION]... [FILE]"));
    } else {
        // The timer is found through the launch object that belongs to the toolbar. More than
        // 29000 ms must be left, which shows it was set to the full time, and restarting it with 0
        // spares the test the wait of 30 seconds.
        auto *deadline = toolbar.findChild<ProgramLaunch *>()->findChild<QTimer *>();
        QCOMPARE(deadline->remainingTime() > 29000, true);
        deadline->start(0);
    }

    // Waiting is needed for the deadline, which fires only when the event loop runs again.
    QTRY_VERIFY(!picture->isBusy());
    QVERIFY(!accessible(picture)->state().busy);
    QCOMPARE(toolbar.cursor().shape(), Qt::ArrowCursor);
    // The count must be exactly 1. The desktop is told once that the start is over, and the late
    // end sent further down must not tell it again.
    QCOMPARE(seams.desktop.events.count("end start-1"), 1);
    QCOMPARE(seams.reporter.messages, message.isEmpty() ? QStringList() : QStringList{message});
    if (end == u"failure with output")
        QCOMPARE(seams.reporter.details, QStringList{"Usage: epsxe [OPTION]... [FILE]"});
    // The program's end after its window showed, or later, is no news.
    if (program)
        Q_EMIT program->ended(QStringLiteral("exited with status 1"));
    QCOMPARE(seams.reporter.messages.size(), message.isEmpty() ? 0 : 1);
    QCOMPARE(seams.desktop.events.count("end start-1"), 1);
}

// Each click starts the program once more; a slot shows it starts while any of its starts does.
void TestToolbarWindow::startsOverlap()
{
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    clickAt(&toolbar, Parts::pictureSpot(2));
    QTest::qWait(QApplication::doubleClickInterval() + 50); // two clicks, no double click
    clickAt(&toolbar, Parts::pictureSpot(2));
    clickAt(&toolbar, Parts::pictureSpot(5));
    QCOMPARE(seams.starter.startupIds, (QByteArrayList{"start-1", "start-2", "start-3"}));
    const auto busy = [&toolbar] {
        QList<int> slots;
        for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot) {
            if (Parts::picture(&toolbar, slot)->isBusy())
                slots << slot;
        }
        return slots;
    };
    QCOMPARE(busy(), (QList<int>{2, 5}));

    // Slot 2 has two starts under way, so it stays busy when the first is over. Only the end of
    // the second, programs[1], clears it.
    Q_EMIT seams.desktop.windowShown("start-1");
    QCOMPARE(busy(), (QList<int>{2, 5}));
    Q_EMIT seams.starter.programs[1]->ended(QString());
    QCOMPARE(busy(), QList<int>{5});
    // The cursor belongs to the whole toolbar and stays busy as long as any slot is, here slot 5.
    QCOMPARE(toolbar.cursor().shape(), Qt::BusyCursor);
    Q_EMIT seams.desktop.windowShown("start-3");
    QCOMPARE(busy(), QList<int>());
    QCOMPARE(toolbar.cursor().shape(), Qt::ArrowCursor);
}

// Natively on Wayland no start is announced: the program gets no id, and the slot still shows
// the start until the program ends.
void TestToolbarWindow::startWithoutAnnouncement()
{
    RecordingServices seams;
    seams.desktop.announces = false;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    clickAt(&toolbar, Parts::pictureSpot(4));
    // The starter is still called once, but the id it gets is empty, so there is nothing the
    // program could report back to the desktop.
    QCOMPARE(seams.starter.startupIds, QByteArrayList{QByteArray()});
    QVERIFY(Parts::picture(&toolbar, 4)->isBusy());
    Q_EMIT seams.starter.programs.constFirst()->ended(QString());
    QTRY_VERIFY(!Parts::picture(&toolbar, 4)->isBusy());
}

// Closed while a program starts, Kestrova tells the desktop the start is over.
void TestToolbarWindow::startsEndWithKestrova()
{
    RecordingServices seams;
    {
        // The inner block ends the toolbar's life before the check, while seams lives on and still
        // receives the event sent from its destructor.
        ToolbarWindow toolbar(seams.services);
        toolbar.show();
        clickAt(&toolbar, Parts::pictureSpot(1));
    }
    QCOMPARE(seams.desktop.events.count("end start-1"), 1);
}

// The desktop hears the name the user knows the program by: the emulator name "OK" confirmed,
// else what the program's file calls it (a desktop entry's Name), else the file's name.
void TestToolbarWindow::announcedName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fileSays");
    QTest::addColumn<QString>("name");

    QTest::newRow("the emulator name typed") << "vgs"
                                             << "Dolphin"
                                             << "vgs";
    QTest::newRow("an entry's Name") << ""
                                     << "Dolphin"
                                     << "Dolphin";
    QTest::newRow("the file's name") << ""
                                     << ""
                                     << "dolphin-emu.desktop";
}

void TestToolbarWindow::announcedName()
{
    QFETCH(QString, typed);
    QFETCH(QString, fileSays);
    RecordingServices seams;
    seams.starter.programName = fileSays;
    seams.starter.windowClass = QStringLiteral("dolphin-emu");
    ToolbarWindow toolbar(seams.services);
    // Fills the slot directly with a path and a confirmed name, without a trip through the
    // settings window.
    toolbar.fillSlot(3, {QStringLiteral("/usr/share/applications/dolphin-emu.desktop"), typed});
    toolbar.show();
    clickAt(&toolbar, Parts::pictureSpot(3));
    QCOMPARE(seams.desktop.launches.size(), 1);
    const Desktop::Launch &launch = seams.desktop.launches.constFirst();
    QTEST(launch.name, "name");
    QCOMPARE(launch.description,
             QStringLiteral("Starting %1 from slot 3 of Kestrova").arg(launch.name));
    // The class goes from the same reading of the file to the watch.
    QCOMPARE(seams.desktop.events.constLast(), "watch start-1 4000 dolphin-emu");
}

void TestToolbarWindow::failedStartShowsNothing_data()
{
    QTest::addColumn<bool>("refused"); // by the file, before anything is announced
    QTest::addColumn<QByteArrayList>("events");

    QTest::newRow("the file refused") << true << QByteArrayList();
    // Here the id had already been announced when the start failed, so it has to be taken back
    // with an end. There is no watch event, as there is no process to watch.
    QTest::newRow("the system refused") << false << QByteArrayList{"begin start-1", "end start-1"};
}

void TestToolbarWindow::failedStartShowsNothing()
{
    QFETCH(bool, refused);
    RecordingServices seams;
    (refused ? seams.starter.refusal : seams.starter.failure) = QStringLiteral("Permission denied");
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    clickAt(&toolbar, Parts::pictureSpot(3));
    // When the file itself is refused, nothing is announced and the list stays empty. An
    // announcement without its end would leave the desktop showing a start that never happens.
    QTEST(seams.desktop.events, "events");
    QVERIFY(!Parts::picture(&toolbar, 3)->isBusy());
    QCOMPARE(toolbar.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(seams.reporter.messages.size(), 1);
    QVERIFY2(seams.reporter.messages.constFirst().contains(u"Permission denied"),
             qPrintable(seams.reporter.messages.constFirst()));
}

// The desktops' own selection colours, in their light and dark schemes: Qt's Fusion, KDE's
// Breeze and GNOME's Adwaita. Only the selection colours and the text colour reach the slot.
void TestToolbarWindow::busySlotShowsOnEveryPicture_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("highlightedText");
    QTest::addColumn<QColor>("text");

    const struct
    {
        const char *name;
        QColor highlight, highlightedText, text;
    } schemes[] = {
        {"Fusion light", QColor(QRgb(0x308cc6)), QColor(QRgb(0xffffff)), QColor(QRgb(0x000000))},
        {"Fusion dark", QColor(QRgb(0x2f7ab9)), QColor(QRgb(0xffffff)), QColor(QRgb(0xf0f0f0))},
        {"Breeze light", QColor(QRgb(0x3daee9)), QColor(QRgb(0xffffff)), QColor(QRgb(0x232629))},
        {"Breeze dark", QColor(QRgb(0x3daee9)), QColor(QRgb(0xfcfcfc)), QColor(QRgb(0xfcfcfc))},
        {"Adwaita light", QColor(QRgb(0x3584e4)), QColor(QRgb(0xffffff)), QColor(QRgb(0x000000))},
        {"Adwaita dark", QColor(QRgb(0x1b68c6)), QColor(QRgb(0xffffff)), QColor(QRgb(0xffffff))},
    };
    QStringList files{PictureTable::genericFile};
    for (const PictureTable::Entry &entry : PictureTable::entries)
        files << entry.file;
    // Each colour scheme is tried with each picture, because the busy look takes its colours from
    // the palette and has to stand out from whatever the picture shows near the edge.
    for (const auto &scheme : schemes) {
        for (const QString &file : files)
            QTest::addRow("%s, %s", scheme.name, qPrintable(file))
                << file << scheme.highlight << scheme.highlightedText << scheme.text;
    }
}

void TestToolbarWindow::busySlotShowsOnEveryPicture()
{
    QFETCH(QString, picture);
    QFETCH(QColor, highlight);
    QFETCH(QColor, highlightedText);
    QFETCH(QColor, text);
    PictureBox box;
    QPalette palette = box.palette();
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    palette.setColor(QPalette::WindowText, text);
    // The palette is set before the first image is taken, so both images share it and the busy
    // state is the only difference between them.
    box.setPalette(palette);
    box.resize(121, 41);
    const LoadedPicture loaded = PictureFileLoader().load(shippedPicture(picture));
    QVERIFY2(loaded.ok(), qPrintable(loaded.failure));
    box.setPicture(loaded.image);
    const QImage idle = box.grab().toImage();
    box.setBusy(true);
    const QImage busy = box.grab().toImage();

    const BusyVisibility seen = busyVisibility(idle, busy);
    // Printed for passing rows too, so that a change in the look can be judged by how near it
    // comes to the limit and not only by whether it fails.
    qInfo("edge contrast %.2f:1, mean luminance change %.3f", seen.edgeContrast, seen.meanChange);
    // WCAG's least contrast for a control's parts against what lies next to them.
    QVERIFY2(seen.edgeContrast >= 3, qPrintable(QString::number(seen.edgeContrast)));
}

void TestToolbarWindow::dropStartsTheProgramWithTheFiles_data()
{
    QTest::addColumn<QString>("program"); // empty: the slot as Kestrova starts
    QTest::addColumn<bool>("perFile");
    QTest::addColumn<QString>("refusal"); // empty: none
    QTest::addColumn<QList<QStringList>>("starts");
    QTest::addColumn<QString>("message"); // empty: none

    const QString emu = QStringLiteral("/opt/emus/mednafen");
    // One name holds a blank, the other begins with a dash and has a letter outside ASCII. They
    // must arrive as whole arguments, neither split nor changed.
    const QStringList files{QStringLiteral("/games/a b.nes"),
                            QStringLiteral("/games/-c\u00e9.nes")};
    QTest::newRow("one start for all")
        << emu << false << QString() << QList<QStringList>{files} << QString();
    // Two lists of one file each, so two starts, where the row above expects a single start with
    // both files.
    QTest::newRow("one start a file")
        << emu << true << QString() << QList<QStringList>{{files.constFirst()}, {files.constLast()}}
        << QString();
    QTest::newRow("refused")
        << emu << false << QStringLiteral("It opens no files") << QList<QStringList>()
        << QStringLiteral("Cannot start the program \"/opt/emus/mednafen\" of slot 2 with the "
                          "files:\nIt opens no files.");
    QTest::newRow("empty slot")
        << QString() << false << QStringLiteral("No such file or directory") << QList<QStringList>()
        << QStringLiteral("Cannot start the program \"%1\" of slot 2 with the files:\n"
                          "No such file or directory.\nChoose the program of slot 2 with its "
                          "settings button, \">>\" (\"Slot 2 settings\").")
               .arg(Parts::pathPrompt);
}

// Each start the files give is announced and started once, as a click's; a click after them
// still starts the program alone.
void TestToolbarWindow::dropStartsTheProgramWithTheFiles()
{
    QFETCH(QString, program);
    QFETCH(bool, perFile);
    QFETCH(QString, refusal);
    QFETCH(QList<QStringList>, starts);
    QFETCH(QString, message);
    RecordingServices seams;
    seams.starter.perFile = perFile;
    if (!refusal.isEmpty())
        seams.starter.fileRefusal = refusal;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    if (!program.isEmpty())
        chooseProgram(&toolbar, 2, program);
    PictureBox *picture = Parts::picture(&toolbar, 2);
    const QStringList files{QStringLiteral("/games/a b.nes"),
                            QStringLiteral("/games/-c\u00e9.nes")};
    const std::unique_ptr<QMimeData> data(draggedFiles(files));

    dragOnto(picture, data.get());
    seams.starter.filesAsked.clear(); // the hover's question
    dropOnto(picture, data.get());
    // The drop is answered first and acted on later, from the event loop, so the question to the
    // starter has to be waited for.
    QTRY_COMPARE(seams.starter.filesAsked.size(), 1);
    QCOMPARE(seams.starter.filesAsked.constFirst(),
             (QList<QUrl>{QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])}));
    QCOMPARE(seams.starter.startedArguments, starts);
    QCOMPARE(seams.desktop.launches.size(), starts.size());
    QByteArrayList events;
    // The recorded process numbers count up from 4000, so start 1 is watched as 4000 and start 2
    // as 4001. Each start is announced and watched before the next one is announced.
    for (int i = 1; i <= starts.size(); ++i) {
        const QByteArray id = "start-" + QByteArray::number(i);
        events << "begin " + id << "watch " + id + ' ' + QByteArray::number(3999 + i) + " mednafen";
    }
    QCOMPARE(seams.desktop.events, events);
    QCOMPARE(picture->isBusy(), !starts.isEmpty());
    QCOMPARE(seams.reporter.messages, message.isEmpty() ? QStringList() : QStringList{message});

    clickAt(&toolbar, Parts::pictureSpot(2));
    // Still 1 after the click: a click does not ask which files the program can open.
    QCOMPARE(seams.starter.filesAsked.size(), 1);
    if (message.isEmpty())
        QCOMPARE(seams.starter.startedArguments.constLast(), QStringList());
}

void TestToolbarWindow::dragShowsWhetherTheSlotTakesIt_data()
{
    QTest::addColumn<bool>("program");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("urls");
    QTest::addColumn<PictureBox::DropLook>("look");
    QTest::addColumn<int>("asked"); // how often the slot's program was asked

    QTest::newRow("a slot that takes them")
        << true << false << true << PictureBox::DropLook::Takes << 1;
    QTest::newRow("a program that refuses them")
        << true << true << true << PictureBox::DropLook::Refuses << 1;
    // The slot refuses without a question to the starter, hence 0 in the last column, because
    // there is no program yet that could be asked.
    QTest::newRow("an empty slot") << false << false << true << PictureBox::DropLook::Refuses << 0;
    QTest::newRow("a drag of text") << true << false << false << PictureBox::DropLook::None << 0;
}

void TestToolbarWindow::dragShowsWhetherTheSlotTakesIt()
{
    QFETCH(bool, program);
    QFETCH(bool, refused);
    QFETCH(bool, urls);
    QFETCH(PictureBox::DropLook, look);
    QFETCH(int, asked);
    RecordingServices seams;
    if (refused)
        seams.starter.fileRefusal = QStringLiteral("It opens no files");
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    if (program)
        chooseProgram(&toolbar, 4, QStringLiteral("/opt/emus/stella"));
    PictureBox *picture = Parts::picture(&toolbar, 4);
    std::unique_ptr<QMimeData> data(draggedFiles({QStringLiteral("/games/pong.a26")}));
    if (!urls) {
        data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("/games/pong.a26"));
    }

    // Taken to be refused with a message, or not at all without files.
    QCOMPARE(dragOnto(picture, data.get()), urls);
    QCOMPARE(picture->dropLook(), look);
    // dragOnto() sends an enter and a move, yet the program is asked once at most. The answer
    // found on the enter is kept while the pointer moves over the slot.
    QCOMPARE(seams.starter.filesAsked.size(), asked);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(picture, &leave);
    QCOMPARE(picture->dropLook(), PictureBox::DropLook::None);

    // A drop ends the look too; of text, it starts nothing.
    dragOnto(picture, data.get());
    dropOnto(picture, data.get());
    QCOMPARE(picture->dropLook(), PictureBox::DropLook::None);
    if (!urls) {
        // Starts are put off to the event loop, so it is run once before the check. Without this
        // the list would be empty even if the drop had asked for a start.
        QCoreApplication::processEvents();
        QVERIFY2(seams.starter.startupIds.isEmpty(), "a drop of text started something");
    }
}

void TestToolbarWindow::dropLooksShowOnEveryPicture_data()
{
    QTest::addColumn<QString>("picture"); // empty: none, as an empty slot
    QTest::newRow("no picture") << QString();
    QTest::newRow(qPrintable(PictureTable::genericFile)) << QString(PictureTable::genericFile);
    for (const PictureTable::Entry &entry : PictureTable::entries)
        QTest::newRow(qPrintable(QString(entry.file))) << QString(entry.file);
}

// Taking: the busy look's frame without its wash; refusing: no frame, changed all over.
void TestToolbarWindow::dropLooksShowOnEveryPicture()
{
    QFETCH(QString, picture);
    PictureBox box;
    box.resize(121, 41);
    if (!picture.isEmpty()) {
        const LoadedPicture loaded = PictureFileLoader().load(shippedPicture(picture));
        QVERIFY2(loaded.ok(), qPrintable(loaded.failure));
        box.setPicture(loaded.image);
    }
    bool takes = true;
    // The box asks this function whether it takes the files. It holds takes by reference, so
    // setting the variable below changes the answer for the next drag.
    box.takeDroppedFiles([&takes](const QList<QUrl> &) { return takes; });
    const std::unique_ptr<QMimeData> data(draggedFiles({QStringLiteral("/games/pong.a26")}));
    const QImage idle = box.grab().toImage();
    box.setBusy(true);
    const QImage busy = box.grab().toImage();
    // Busy is switched off again before the drag, so the next image shows the drop look alone and
    // can be compared with the busy one.
    box.setBusy(false);
    dragOnto(&box, data.get());
    const QImage taking = box.grab().toImage();
    QDragLeaveEvent leave;
    // The drag has to leave before the answer changes, as the box then drops its old look and asks
    // afresh on the next enter.
    QCoreApplication::sendEvent(&box, &leave);
    takes = false;
    dragOnto(&box, data.get());
    const QImage refusing = box.grab().toImage();
    QCoreApplication::sendEvent(&box, &leave);

    const BusyVisibility taken = busyVisibility(idle, taking);
    QVERIFY2(taken.edgeContrast >= 3, qPrintable(QString::number(taken.edgeContrast)));
    QVERIFY2(taking != busy, "taking a drop looks like a start");
    QVERIFY2(changedAllOver(idle, refusing), "the refusing look leaves part of the slot as it was");
    // (0, 20) is a border pixel halfway down the left edge. A frame would have coloured it.
    QCOMPARE(refusing.pixel(0, 20), idle.pixel(0, 20)); // no frame: the border stays
    // After the last leave the box must look exactly as it did at first, so neither of the two
    // looks leaves a trace.
    QCOMPARE(box.grab().toImage(), idle);
}

void TestToolbarWindow::startWithAFileWithoutAMouse_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("chosen"); // two files chosen, else cancelled

    for (const char *way : {"Shift+F10", "Menu key", "right click on the >>",
                            "right click on the picture", "assistive technology"})
        QTest::addRow("%s", way) << QString::fromLatin1(way) << true;
    QTest::newRow("Shift+F10, cancelled") << "Shift+F10" << false;
}

// The menu's one item, or the slot's second action, opens the dialog without a loop of its own;
// the chosen files start as a drop's would, and the focus comes back to the slot's ">>".
void TestToolbarWindow::startWithAFileWithoutAMouse()
{
    QFETCH(QString, way);
    QFETCH(bool, chosen);
    RecordingServices seams;
    ToolbarWindow toolbar(seams.services);
    toolbar.show();
    chooseProgram(&toolbar, 3, QStringLiteral("/opt/emus/stella"));
    QVERIFY(QTest::qWaitForWindowActive(&toolbar));
    QPushButton *button = Parts::settingsButton(&toolbar, 3);
    button->setFocus();
    // Qt remembers the folder last used and opens the next file dialog there. A fresh dialog tells
    // which folder that is, and it is compared before and after.
    const auto firstFolder = [] { return QFileDialog().directory(); };
    const QDir folderBefore = firstFolder();

    if (way == u"assistive technology") {
        accessible(Parts::picture(&toolbar, 3))
            ->actionInterface()
            ->doAction(QStringLiteral("Start with a file\u2026"));
        // Checked before any events run: the caller of the action gets its call back at once, and
        // the dialog opens afterwards.
        QVERIFY2(!Parts::startWithFileDialogExists(&toolbar),
                 "the action opened the dialog inside the caller's call");
    } else {
        if (way == u"Shift+F10")
            QTest::keyClick(toolbar.windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        else if (way == u"Menu key")
            QTest::keyClick(toolbar.windowHandle(), Qt::Key_Menu);
        else if (way == u"right click on the >>")
            QTest::mouseClick(toolbar.windowHandle(), Qt::RightButton, {},
                              button->geometry().center());
        else
            QTest::mouseClick(toolbar.windowHandle(), Qt::RightButton, {}, Parts::pictureSpot(3));
        QMenu *menu = Parts::slotMenu(&toolbar);
        QTRY_VERIFY(menu->isVisible());
        QAction *item = Parts::startWithFileItem(menu);
        // The menu holds this one item and nothing else, so Return is enough to choose it when the
        // menu came from the keyboard.
        QCOMPARE(menu->actions(), QList<QAction *>{item});
        QCOMPARE(item->text(), QStringLiteral("Start with a &file\u2026"));
        // The keyboard's menu has its item chosen already; the mouse's, the user clicks.
        if (way.startsWith(u"right click"))
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        else
            QTest::keyClick(menu, Qt::Key_Return);
    }
    QTRY_VERIFY(Parts::startWithFileDialogExists(&toolbar));
    QFileDialog *dialog = Parts::startWithFileDialog(&toolbar);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Start Slot 3 with a File"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    // The test types into the dialog's own widgets, which exist only if Qt draws the dialog and
    // the platform's native one is not used.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));

    QTemporaryDir games;
    const QStringList files{games.filePath(QStringLiteral("pong game.a26")),
                            games.filePath(QStringLiteral("-combat.a26"))};
    // The dialog accepts existing files only, so both are made, empty, before their names are
    // typed.
    for (const QString &file : files) {
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    if (chosen) {
        dialog->setDirectory(games.path());
        // fileNameEdit is the name Qt gives the field inside its own dialog. The pointer is
        // checked before use, as the name is not part of the public interface.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // Several names are typed each in quotes, which is also what keeps the blank in "pong
        // game.a26" from splitting it in two.
        name->setText(QStringLiteral("\"pong game.a26\" \"-combat.a26\""));
        QTest::keyClick(name, Qt::Key_Return);
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    QTRY_VERIFY(!Parts::startWithFileDialogExists(&toolbar));
    QTRY_COMPARE(QApplication::focusWidget(), button);
    // Both files go to one start, as whole paths and in the order they were typed. A cancelled
    // dialog starts nothing, and no message appears either way.
    QCOMPARE(seams.starter.startedArguments,
             chosen ? QList<QStringList>{files} : QList<QStringList>());
    QCOMPARE(seams.reporter.messages, QStringList());
    QVERIFY2(firstFolder() == folderBefore, "the files' folder is where the next dialog opens");
}

KESTROVA_TEST_MAIN(TestToolbarWindow)
#include "tst_toolbarwindow.moc"

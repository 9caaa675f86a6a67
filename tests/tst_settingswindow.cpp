// SPDX-License-Identifier: MIT
#include "support/KestrovaParts.h"
#include "support/RecordingServices.h"
#include "support/TestMain.h"

#include "app/widgets/PictureBox.h"
#include "settings/SettingsWindow.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// Walks the focus chain from the window's focus widget until it comes round again and returns the
// object names in that order. The window must already have a focus widget. The cap of 10 names
// ends the walk if the chain never returns to its start.
QStringList focusOrder(QWidget *window)
{
    QStringList names;
    QWidget *widget = window->focusWidget();
    do {
        names << widget->objectName();
        widget = widget->nextInFocusChain();
        // The chain also holds widgets that Tab would pass over, such as the window itself, so
        // these are skipped and only real tab stops are named.
        while (widget->focusPolicy() == Qt::NoFocus || widget->window() != window)
            widget = widget->nextInFocusChain();
    } while (widget != window->focusWidget() && names.size() < 10);
    return names;
}

// Creates an empty file, which the QFile destructor closes. A failed check here returns from this
// helper alone: the failure is recorded, but the calling test runs on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Presses the browse button and lets `drive` work the open dialog, which must close it.
void browseWith(QWidget *window, const std::function<void(QFileDialog *)> &drive)
{
    bool driven = false;
    // Queued before the click because click() returns only once the dialog has closed. The timer
    // fires in the event loop that runs meanwhile, so the captured references are still alive.
    QTimer::singleShot(0, window, [&] {
        QFileDialog *dialog = Parts::fileDialog(window);
        // The timer can fire before the dialog is on screen, so this keeps processing events until
        // it is.
        QTRY_VERIFY(dialog->isVisible());
        drive(dialog);
        driven = true;
    });
    Parts::browseButton(window)->click();
    // `driven` is set only after `drive` has returned, so a dialog that never showed fails here
    // and not silently.
    QVERIFY2(driven, "the open-file dialog never came up");
}

// Works Qt's own dialog through the object name of its file name field; a platform's native dialog
// has no such child.
void typeAndAccept(QFileDialog *dialog, const QString &text)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    name->setText(text);
    // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own checks still run.
    static_cast<QDialog *>(dialog)->accept(); // as the Open button does
}

// A slot's settings window with recording seams, as the toolbar makes it.
struct Slot
{
    explicit Slot(int number) : window(number, picture, seams.services) {}

    // The order of these members matters: the window is built last, from the other two, and
    // destroyed first, while they still exist.
    RecordingServices seams;
    PictureBox picture;
    SettingsWindow window;
};

} // namespace

// Each test makes its own Slot, whose number picks the design. Qt Test runs a test once for each
// row of its "_data" function and calls cleanup() after each run, so no state passes from row to
// row.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void design_data();
    void design();
    void sizableWindowKeepsItsControlsInPlace();
    void keys_data();
    void keys();
    void pathFieldTakesNoTyping();
    void confirmHidesAndKeepsTexts();
    void shownAgainOpensWhereItWasHidden_data();
    void shownAgainOpensWhereItWasHidden();
    void dialogOpensAgainWhereItClosed();
    void browseCopiesTheDialogsFileName();
    void browseTakesExistingFilesAsTheyAreAndAddsExeOnlyWhenNeeded_data();
    void browseTakesExistingFilesAsTheyAreAndAddsExeOnlyWhenNeeded();
    void browseRefusesMissingFiles();
    void browsingWritesNoSettings();
};

void TestSettingsWindow::cleanup()
{
    // The list includes hidden windows, so a settings window that was merely hidden and not
    // destroyed is caught too. Slots live on the tests' stacks and are gone by now.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a test left a window behind");
}

// Makes one row per slot, numbered from 1, with the expected values read from the design table, so
// a changed design needs no change here.
void TestSettingsWindow::design_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QRect>("clientArea");
    QTest::addColumn<bool>("sizable");
    QTest::addColumn<bool>("pathFirst"); // the tab order: path field first, else "&OK" first

    for (int number = 1; number <= ToolbarWindow::slotCount; ++number) {
        const SettingsWindowData::Window &design = Parts::settingsDesign(number);
        QTest::addRow("slot %d", number)
            << number << Parts::settingsArea(number) << design.sizable << design.pathFirst;
    }
}

void TestSettingsWindow::design()
{
    QFETCH(int, number);
    QFETCH(QRect, clientArea);
    QFETCH(bool, sizable);
    QFETCH(bool, pathFirst);

    Slot slot(number);
    SettingsWindow &window = slot.window;
    // Making the window must not show it; the caller decides when it appears.
    QVERIFY(!window.isVisible());
    window.show();

    QCOMPARE(Parts::settingsWindow(number), &window);
    QCOMPARE(window.windowTitle(), QStringLiteral("Settings (No. %1)").arg(number));
    // geometry() leaves out the window frame, so it can be compared with the designed client area
    // directly.
    QCOMPARE(window.geometry(), clientArea);
    // QIcon has no equality operator; equal cache keys mean that both icons share the same data.
    QVERIFY(window.windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());
    const Qt::WindowFlags flags = window.windowFlags();
    // Qt::Tool is made of several bits and testFlag() wants them all, so an ordinary window or
    // dialog, which has only some of them, counts as no tool window.
    QCOMPARE(flags.testFlag(Qt::Tool), !sizable);
    QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), sizable);
    QCOMPARE(flags.testFlag(Qt::WindowMaximizeButtonHint), sizable);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // A window of fixed size has equal minimum and maximum sizes; a sizable one must leave room
    // between them.
    QCOMPARE(window.minimumSize() == window.maximumSize(), !sizable);

    QLineEdit *path = Parts::pathField(&window);
    QPushButton *browse = Parts::browseButton(&window);
    QLineEdit *name = Parts::nameField(&window);
    QPushButton *ok = Parts::okButton(&window);
    // The controls overlap by one pixel so that their borders coincide: the path field covers x 0
    // to 128 and the browse button starts at 128, and the name field starts at y 24, the path
    // field's last row. The button ends where the name field does: 128 + 25 = 153.
    QCOMPARE(path->geometry(), QRect(0, 0, 129, 25));
    QCOMPARE(browse->geometry(), QRect(128, 0, 25, 25));
    QCOMPARE(name->geometry(), QRect(0, 24, 153, 25));
    QCOMPARE(ok->geometry(), QRect(0, 56, 153, 25));
    QCOMPARE(path->text(), Parts::pathPrompt);
    QCOMPARE(name->text(), Parts::namePrompt);
    QCOMPARE(browse->text(), QStringLiteral(">>"));
    QCOMPARE(ok->text(), QStringLiteral("&OK"));
    // The shift binds tighter than the comparison, so the limit must exceed 1048576. QLineEdit's
    // default of 32767 would fail.
    QVERIFY(name->maxLength() > 1 << 20);
    // The accessible names are plain words, because a screen reader can make nothing of ">>" and
    // the "&" in "&OK" only marks the shortcut letter.
    QCOMPARE(path->accessibleName(), QStringLiteral("Program"));
    QCOMPARE(browse->accessibleName(), QStringLiteral("Browse"));
    QCOMPARE(name->accessibleName(), QStringLiteral("Emulator name"));
    QCOMPARE(ok->accessibleName(), QStringLiteral("OK"));

    // The two tab orders are exact reverses of each other.
    const QList<QWidget *> tabOrder = pathFirst ? QList<QWidget *>{path, browse, name, ok}
                                                : QList<QWidget *>{ok, name, browse, path};
    // Names are compared instead of pointers so that a failure prints which control was out of
    // place.
    QStringList tabOrderNames;
    for (const QWidget *control : tabOrder)
        tabOrderNames << control->objectName();
    // This comes before focusOrder(), which starts at the focus widget and would give a rotated
    // list if another control had the focus.
    QCOMPARE(window.focusWidget()->objectName(), tabOrderNames.constFirst());
    QCOMPARE(focusOrder(&window), tabOrderNames);
}

void TestSettingsWindow::sizableWindowKeepsItsControlsInPlace()
{
    Slot slot(6);
    SettingsWindow &window = slot.window;
    window.show();
    window.resize(400, 300);
    // Makes sure the resize took effect; otherwise unmoved controls would prove nothing.
    QCOMPARE(window.size(), QSize(400, 300));
    QCOMPARE(Parts::okButton(&window)->geometry(), QRect(0, 56, 153, 25));
    QCOMPARE(Parts::pathField(&window)->geometry(), QRect(0, 0, 129, 25));
}

// "confirmed" and "hidden" are separate columns because Escape hides the window without confirming
// it.
void TestSettingsWindow::keys_data()
{
    QTest::addColumn<QString>("focus"); // a key of focusable()
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("confirmed"); // times "&OK" was pressed
    QTest::addColumn<bool>("hidden");

    const QString path = QStringLiteral("path");
    const QString name = QStringLiteral("name");
    const QString ok = QStringLiteral("OK");
    // Enter in a field presses no button: neither button is the window's default.
    QTest::newRow("Return in the path field") << path << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("keypad Enter in the name field") << name << int(Qt::Key_Enter) << 0 << false;
    // A focused button takes Return and keypad Enter as it takes Space.
    QTest::newRow("Return on OK") << ok << int(Qt::Key_Return) << 1 << true;
    // Qt has separate key codes for the main Return key and the keypad's Enter, so each needs its
    // own row.
    QTest::newRow("keypad Enter on OK") << ok << int(Qt::Key_Enter) << 1 << true;
    QTest::newRow("Space on OK") << ok << int(Qt::Key_Space) << 1 << true;
    // Escape closes the window, as its close box does, pressing no button.
    QTest::newRow("Escape in the name field") << name << int(Qt::Key_Escape) << 0 << true;
    QTest::newRow("Escape on OK") << ok << int(Qt::Key_Escape) << 0 << true;
}

void TestSettingsWindow::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, confirmed);
    QFETCH(bool, hidden);
    Slot slot(1);
    SettingsWindow &window = slot.window;
    // Both spies are attached before the window is shown, so they count from its first appearance.
    QSignalSpy confirmations(&window, &SettingsWindow::confirmed);
    QSignalSpy finished(&window, &SettingsWindow::finished);
    window.show();
    // Key events reach the focused control only in an active window, so the test waits for that
    // before it sets the focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QLineEdit *name = Parts::nameField(&window);
    name->setText(QStringLiteral("ePSXe"));

    // The rows name their control by a word because they are made before the window exists; this
    // table turns the word into the widget.
    const QHash<QString, QWidget *> focusable{{QStringLiteral("path"), Parts::pathField(&window)},
                                              {QStringLiteral("name"), name},
                                              {QStringLiteral("OK"), Parts::okButton(&window)}};
    focusable.value(focus)->setFocus();
    // The key goes to the native window and not to a widget, so Qt routes it by focus as it does a
    // real key press.
    QTest::keyClick(window.windowHandle(), Qt::Key(key));

    QCOMPARE(confirmations.size(), confirmed);
    QCOMPARE(window.isHidden(), hidden);
    // However the window is hidden, finished is emitted once.
    QCOMPARE(finished.size(), hidden ? 1 : 0);
    QCOMPARE(slot.seams.loader.loaded.isEmpty(), confirmed == 0);
    // confirmedName() holds the text as of the last "&OK". After Escape it is still empty,
    // although the name field says "ePSXe".
    QCOMPARE(window.confirmedName(), confirmed ? QStringLiteral("ePSXe") : QString());
    QCOMPARE(name->text(), QStringLiteral("ePSXe"));
    QCOMPARE(Parts::pathField(&window)->text(), Parts::pathPrompt);
}

void TestSettingsWindow::pathFieldTakesNoTyping()
{
    Slot slot(1);
    SettingsWindow &window = slot.window;
    window.show();
    QLineEdit *path = Parts::pathField(&window);
    path->setFocus();
    // Gives Ctrl+V something to paste; with an empty clipboard the field would stay unchanged
    // whether or not it refused the paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("/bin/evil"));
    QTest::keyClicks(path, QStringLiteral("rm -rf"));
    QTest::keyClick(path, Qt::Key_Backspace);
    QTest::keyClick(path, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(path->text(), Parts::pathPrompt);
    QCOMPARE(window.programPath(), Parts::pathPrompt);
}

void TestSettingsWindow::confirmHidesAndKeepsTexts()
{
    Slot slot(2);
    SettingsWindow &window = slot.window;
    QSignalSpy confirmed(&window, &SettingsWindow::confirmed);
    window.show();

    QLineEdit *name = Parts::nameField(&window);
    name->setFocus();
    // The selection makes the typed text replace the prompt and not join it.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("psemu pro"));
    Parts::okButton(&window)->click();
    QCOMPARE(confirmed.size(), 1);
    QVERIFY(!window.isVisible());

    // Showing the window again must not reset the fields to their prompts: the typed name and the
    // untouched path are both kept.
    window.show();
    QCOMPARE(name->text(), QStringLiteral("psemu pro"));
    QCOMPARE(Parts::pathField(&window)->text(), Parts::pathPrompt);
    QCOMPARE(window.focusWidget(), name); // the control that had the focus
    window.hide();
}

void TestSettingsWindow::shownAgainOpensWhereItWasHidden_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QRect>("leftAt"); // where the window is when "&OK" hides it

    QTest::newRow("designed place") << 1 << Parts::settingsArea(1);
    QTest::newRow("dragged") << 3 << QRect(20, 700, 155, 81);
    QTest::newRow("sizable, dragged and resized") << 6 << QRect(900, 40, 300, 200);
}

// A window manager may put a withdrawn window elsewhere (metacity: where its frame was); the
// next show must not take that place as the window's own.
void TestSettingsWindow::shownAgainOpensWhereItWasHidden()
{
    QFETCH(int, number);
    QFETCH(QRect, leftAt);

    Slot slot(number);
    SettingsWindow &window = slot.window;
    window.show();
    window.setGeometry(leftAt);
    // Three rounds reveal a drift that adds up. If the hidden window's place were taken, the row
    // at y 700 would reopen at 665, then 630.
    for (int reopening = 1; reopening <= 3; ++reopening) {
        Parts::okButton(&window)->click();
        QVERIFY(!window.isVisible());
        window.move(window.pos() - QPoint(0, 35)); // the window manager's withdrawal
        window.show();
        QCOMPARE(window.geometry(), leftAt);
    }
    window.hide();
}

void TestSettingsWindow::dialogOpensAgainWhereItClosed()
{
    Slot slot(1);
    SettingsWindow &window = slot.window;
    window.show();
    QRect closedAt;
    browseWith(&window, [&](QFileDialog *dialog) {
        dialog->move(dialog->pos() + QPoint(40, 30)); // the user drags it
        // Read before reject(), while the dialog is still where the user left it.
        closedAt = dialog->geometry();
        dialog->reject();
    });
    // The dialog outlives its closing and can be found again while hidden, which lets the test
    // move it as a window manager might.
    QFileDialog *withdrawn = Parts::fileDialog(&window);
    withdrawn->move(withdrawn->pos() + QPoint(0, 37)); // the window manager's withdrawal
    browseWith(&window, [&](QFileDialog *dialog) {
        QCOMPARE(dialog->geometry(), closedAt);
        dialog->reject();
    });
    window.hide();
}

void TestSettingsWindow::browseCopiesTheDialogsFileName()
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("my emu"));
    touch(program);
    // A second file, also without ".exe", so that the row count below shows that the "*.exe"
    // filter hides neither.
    touch(folder.filePath(QStringLiteral("notes.txt")));

    Slot slot(1);
    SettingsWindow &window = slot.window;
    window.show();
    QLineEdit *path = Parts::pathField(&window);

    // A cancel at the first browse still copies the dialog's file name.
    browseWith(&window, [](QFileDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Find File..."));
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentText(),
                 QStringLiteral("*.exe (Executable File)"));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(),
                 QStringLiteral("*.exe"));
        dialog->reject();
    });
    QCOMPARE(path->text(), QStringLiteral("*.exe"));

    // Files without ".exe" are listed, and the one chosen arrives as its full path.
    browseWith(&window, [&](QFileDialog *dialog) {
        dialog->setDirectory(folder.path());
        auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        // The dialog reads the folder in the background, so the count is awaited: "my emu" and
        // "notes.txt" make 2.
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
        typeAndAccept(dialog, QStringLiteral("my emu"));
    });
    QCOMPARE(path->text(), program);

    // The next browse starts at the chosen file; a cancel keeps it.
    browseWith(&window, [&](QFileDialog *dialog) {
        // Compared as QDir objects so that two spellings of the same folder count as equal.
        QCOMPARE(QDir(dialog->directory()), QDir(folder.path()));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(),
                 QStringLiteral("my emu"));
        dialog->reject();
    });
    QCOMPARE(path->text(), program);
    QCOMPARE(Parts::nameField(&window)->text(), Parts::namePrompt);
    // Choosing a program loads no picture; in keys() that happens only with "&OK".
    QVERIFY(slot.seams.loader.loaded.isEmpty());
    window.hide();
}

void TestSettingsWindow::browseTakesExistingFilesAsTheyAreAndAddsExeOnlyWhenNeeded_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");

    // Both files exist, and the exact name wins: "emu" is not turned into "emu.exe".
    QTest::newRow("program without extension") << QStringList{"emu", "emu.exe"} << "emu"
                                               << "emu";
    // No file "game" exists here, so ".exe" is added and "game.exe" is found.
    QTest::newRow("typed name without extension gets exe") << QStringList{"game.exe"} << "game"
                                                           << "game.exe";
    QTest::newRow("name with another extension") << QStringList{"run.sh"} << "run.sh"
                                                 << "run.sh";
    QTest::newRow("exe typed in full") << QStringList{"game.exe"} << "game.exe"
                                       << "game.exe";
}

void TestSettingsWindow::browseTakesExistingFilesAsTheyAreAndAddsExeOnlyWhenNeeded()
{
    QFETCH(QStringList, files);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QTemporaryDir folder;
    for (const QString &file : files)
        touch(folder.filePath(file));

    Slot slot(3);
    SettingsWindow &window = slot.window;
    window.show();
    browseWith(&window, [&](QFileDialog *dialog) {
        // The typed names are bare, so the dialog must be in this folder for them to be found.
        dialog->setDirectory(folder.path());
        typeAndAccept(dialog, typed);
    });
    QCOMPARE(window.programPath(), folder.filePath(chosen));
    window.hide();
}

void TestSettingsWindow::browseRefusesMissingFiles()
{
    QTemporaryDir folder;
    Slot slot(1);
    SettingsWindow &window = slot.window;
    window.show();

    browseWith(&window, [&](QFileDialog *dialog) {
        dialog->setDirectory(folder.path());
        // Queued before the name is accepted, because the warning box holds up accept() until it
        // is closed.
        QTimer::singleShot(0, dialog, [dialog] {
            auto *warning = dialog->findChild<QMessageBox *>();
            QVERIFY2(warning, "no message about the missing file");
            QVERIFY2(warning->text().contains(QStringLiteral("nothing")),
                     qPrintable(warning->text()));
            warning->accept();
        });
        typeAndAccept(dialog, QStringLiteral("nothing"));
        QVERIFY2(dialog->isVisible(), "the dialog accepted a file that does not exist");
        dialog->reject();
    });
    // The refused name is not copied: after the cancel the field holds the "*.exe" that the dialog
    // started with.
    QCOMPARE(window.programPath(), QStringLiteral("*.exe"));
    window.hide();
}

void TestSettingsWindow::browsingWritesNoSettings()
{
    // QSettings keeps its files under this folder on Unix, so it must be set, and be empty, for
    // the check at the end to mean anything.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(!config.isEmpty());
    {
        // The inner block destroys the window before the folder is read, so settings written on
        // destruction would be found too.
        Slot slot(1);
        SettingsWindow &window = slot.window;
        window.show();
        browseWith(&window, [](QFileDialog *dialog) {
            // The test program's own path serves as a file that is sure to exist.
            typeAndAccept(dialog, QCoreApplication::applicationFilePath());
        });
        QCOMPARE(window.programPath(), QCoreApplication::applicationFilePath());
    }
    const QStringList written = QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(written.isEmpty(), qPrintable(written.join(u", ")));
}

// A Q_OBJECT class declared in a .cpp file needs its moc output included after the class, as
// below.
KESTROVA_TEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"

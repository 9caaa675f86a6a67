// SPDX-License-Identifier: MIT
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

QLineEdit *field(QWidget *window, const char *name)
{
    return window->findChild<QLineEdit *>(QLatin1String(name));
}

QPushButton *button(QWidget *window, const char *name)
{
    return window->findChild<QPushButton *>(QLatin1String(name));
}

QStringList focusOrder(QWidget *window)
{
    QStringList names;
    QWidget *widget = window->focusWidget();
    do {
        names << widget->objectName();
        widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || widget->window() != window)
            widget = widget->nextInFocusChain();
    } while (widget != window->focusWidget() && names.size() < 10);
    return names;
}

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Presses the browse button and lets `drive` work the open dialog, which must close it.
void browseWith(QWidget *window, const std::function<void(QFileDialog *)> &drive)
{
    bool driven = false;
    QTimer::singleShot(0, window, [&] {
        auto *dialog = window->findChild<QFileDialog *>(QStringLiteral("Dialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        drive(dialog);
        driven = true;
    });
    button(window, "Command1")->click();
    QVERIFY2(driven, "the open-file dialog never came up");
}

void typeAndAccept(QFileDialog *dialog, const QString &text)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    name->setText(text);
    static_cast<QDialog *>(dialog)->accept(); // as the Open button does
}

// A slot's settings window with recording seams, as the toolbar makes it.
struct Slot
{
    explicit Slot(int number) : window(number, picture, seams.services) {}

    RecordingServices seams;
    PictureBox picture;
    SettingsWindow window;
};

} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void design_data();
    void design();
    void sizableWindowKeepsItsControlsInPlace();
    void enterAndEscapePressNothing();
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
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a test left a window behind");
}

void TestSettingsWindow::design_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QRect>("clientArea");
    QTest::addColumn<bool>("sizable");
    QTest::addColumn<QStringList>("tabOrder");

    const QStringList pathFirst{"Text1", "Command1", "Text2", "Command2"};
    const QStringList okFirst{"Command2", "Text2", "Command1", "Text1"};
    QTest::newRow("Form2") << 1 << QRect(639, 298, 154, 81) << false << pathFirst;
    QTest::newRow("Form3") << 2 << QRect(639, 298, 154, 81) << false << okFirst;
    QTest::newRow("Form4") << 3 << QRect(639, 298, 155, 81) << false << okFirst;
    QTest::newRow("Form5") << 4 << QRect(639, 298, 156, 81) << false << okFirst;
    QTest::newRow("Form6") << 5 << QRect(640, 298, 155, 81) << false << pathFirst;
    QTest::newRow("Form7") << 6 << QRect(640, 298, 154, 80) << true << okFirst;
}

void TestSettingsWindow::design()
{
    QFETCH(int, number);
    QFETCH(QRect, clientArea);
    QFETCH(bool, sizable);
    QFETCH(QStringList, tabOrder);

    Slot slot(number);
    SettingsWindow &window = slot.window;
    QVERIFY(!window.isVisible());
    window.show();

    QCOMPARE(window.objectName(), QStringLiteral("Form%1").arg(number + 1));
    QCOMPARE(window.windowTitle(), QStringLiteral("Settings (No. %1)").arg(number));
    QCOMPARE(window.geometry(), clientArea);
    QVERIFY(window.windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());
    const Qt::WindowFlags flags = window.windowFlags();
    QCOMPARE(flags.testFlag(Qt::Tool), !sizable);
    QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), sizable);
    QCOMPARE(flags.testFlag(Qt::WindowMaximizeButtonHint), sizable);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(window.minimumSize() == window.maximumSize(), !sizable);

    QCOMPARE(field(&window, "Text1")->geometry(), QRect(0, 0, 129, 25));
    QCOMPARE(button(&window, "Command1")->geometry(), QRect(128, 0, 25, 25));
    QCOMPARE(field(&window, "Text2")->geometry(), QRect(0, 24, 153, 25));
    QCOMPARE(button(&window, "Command2")->geometry(), QRect(0, 56, 153, 25));
    QCOMPARE(field(&window, "Text1")->text(), QStringLiteral("Find Emu Using Arrows!!"));
    QCOMPARE(field(&window, "Text2")->text(), QStringLiteral("Enter Emu Name Here!!"));
    QCOMPARE(button(&window, "Command1")->text(), QStringLiteral(">>"));
    QCOMPARE(button(&window, "Command2")->text(), QStringLiteral("&OK"));
    QVERIFY(field(&window, "Text2")->maxLength() > 1 << 20);
    QCOMPARE(field(&window, "Text1")->accessibleName(), QStringLiteral("Program"));
    QCOMPARE(button(&window, "Command1")->accessibleName(), QStringLiteral("Browse"));
    QCOMPARE(field(&window, "Text2")->accessibleName(), QStringLiteral("Emulator name"));
    QCOMPARE(button(&window, "Command2")->accessibleName(), QStringLiteral("OK"));

    QCOMPARE(window.focusWidget()->objectName(), tabOrder.constFirst());
    QCOMPARE(focusOrder(&window), tabOrder);
}

void TestSettingsWindow::sizableWindowKeepsItsControlsInPlace()
{
    Slot slot(6);
    SettingsWindow &window = slot.window;
    window.show();
    window.resize(400, 300);
    QCOMPARE(window.size(), QSize(400, 300));
    QCOMPARE(button(&window, "Command2")->geometry(), QRect(0, 56, 153, 25));
    QCOMPARE(field(&window, "Text1")->geometry(), QRect(0, 0, 129, 25));
}

void TestSettingsWindow::enterAndEscapePressNothing()
{
    Slot slot(1);
    SettingsWindow &window = slot.window;
    QSignalSpy confirmed(&window, &SettingsWindow::confirmed);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    for (const char *control : {"Text1", "Text2"}) {
        field(&window, control)->setFocus();
        QTest::keyClick(&window, Qt::Key_Return);
        QTest::keyClick(&window, Qt::Key_Enter);
        QTest::keyClick(&window, Qt::Key_Escape);
    }
    QVERIFY(window.isVisible());
    QCOMPARE(confirmed.size(), 0);
    QVERIFY(slot.seams.loader.loaded.isEmpty());
}

void TestSettingsWindow::pathFieldTakesNoTyping()
{
    Slot slot(1);
    SettingsWindow &window = slot.window;
    window.show();
    QLineEdit *path = field(&window, "Text1");
    path->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("/bin/evil"));
    QTest::keyClicks(path, QStringLiteral("rm -rf"));
    QTest::keyClick(path, Qt::Key_Backspace);
    QTest::keyClick(path, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(path->text(), QStringLiteral("Find Emu Using Arrows!!"));
    QCOMPARE(window.programPath(), QStringLiteral("Find Emu Using Arrows!!"));
}

void TestSettingsWindow::confirmHidesAndKeepsTexts()
{
    Slot slot(2);
    SettingsWindow &window = slot.window;
    QSignalSpy confirmed(&window, &SettingsWindow::confirmed);
    window.show();

    field(&window, "Text2")->setFocus();
    field(&window, "Text2")->selectAll();
    QTest::keyClicks(field(&window, "Text2"), QStringLiteral("psemu pro"));
    button(&window, "Command2")->click();
    QCOMPARE(confirmed.size(), 1);
    QVERIFY(!window.isVisible());

    window.show();
    QCOMPARE(field(&window, "Text2")->text(), QStringLiteral("psemu pro"));
    QCOMPARE(field(&window, "Text1")->text(), QStringLiteral("Find Emu Using Arrows!!"));
    QCOMPARE(window.focusWidget(), field(&window, "Text2")); // the control that had the focus
    window.hide();
}

void TestSettingsWindow::shownAgainOpensWhereItWasHidden_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QRect>("leftAt"); // where the window is when "&OK" hides it

    QTest::newRow("designed place") << 1 << QRect(639, 298, 154, 81);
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
    for (int reopening = 1; reopening <= 3; ++reopening) {
        button(&window, "Command2")->click();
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
        closedAt = dialog->geometry();
        dialog->reject();
    });
    auto *closed = window.findChild<QFileDialog *>(QStringLiteral("Dialog"));
    closed->move(closed->pos() + QPoint(0, 37)); // the window manager's withdrawal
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
    touch(folder.filePath(QStringLiteral("notes.txt")));

    Slot slot(1);
    SettingsWindow &window = slot.window;
    window.show();
    QLineEdit *path = field(&window, "Text1");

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
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
        typeAndAccept(dialog, QStringLiteral("my emu"));
    });
    QCOMPARE(path->text(), program);

    // The next browse starts at the chosen file; a cancel keeps it.
    browseWith(&window, [&](QFileDialog *dialog) {
        QCOMPARE(QDir(dialog->directory()), QDir(folder.path()));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(),
                 QStringLiteral("my emu"));
        dialog->reject();
    });
    QCOMPARE(path->text(), program);
    QCOMPARE(field(&window, "Text2")->text(), QStringLiteral("Enter Emu Name Here!!"));
    QVERIFY(slot.seams.loader.loaded.isEmpty());
    window.hide();
}

void TestSettingsWindow::browseTakesExistingFilesAsTheyAreAndAddsExeOnlyWhenNeeded_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("program without extension") << QStringList{"emu", "emu.exe"} << "emu"
                                               << "emu";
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
    QCOMPARE(window.programPath(), QStringLiteral("*.exe"));
    window.hide();
}

void TestSettingsWindow::browsingWritesNoSettings()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(!config.isEmpty());
    {
        Slot slot(1);
        SettingsWindow &window = slot.window;
        window.show();
        browseWith(&window, [](QFileDialog *dialog) {
            typeAndAccept(dialog, QCoreApplication::applicationFilePath());
        });
        QCOMPARE(window.programPath(), QCoreApplication::applicationFilePath());
    }
    const QStringList written = QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(written.isEmpty(), qPrintable(written.join(u", ")));
}

KESTROVA_TEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"

// SPDX-License-Identifier: MIT
#include "support/TestMain.h"

#include "app/widgets/MessageBoxReporter.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

class TestMessageBoxReporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportsOverTheFailingWindow_data();
    void reportsOverTheFailingWindow();
    void focusGoesBackWhereItWas();
    void messageIsReadWithTheAlert_data();
    void messageIsReadWithTheAlert();
};

void TestMessageBoxReporter::reportsOverTheFailingWindow_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("longest"); // the most of it the box may show
    QTest::addColumn<QString>("details");

    QTest::newRow("ordinary") << "Cannot start the program \"x\":\nNo such file." << 100
                              << QString();
    // A pathologically long path must not make a box wider than any screen.
    QTest::newRow("huge") << QStringLiteral("Cannot start \"%1\"").arg(QString(2000, u'a')) << 1000
                          << QString();
    QTest::newRow("with a program's last words")
        << "The program \"x\" exited with status 2 before it showed a window." << 100
        << "Usage: x [OPTION]... [FILE]";
}

void TestMessageBoxReporter::reportsOverTheFailingWindow()
{
    QFETCH(QString, message);
    QFETCH(int, longest);
    QFETCH(QString, details);
    QWidget window;
    window.show();

    QString title;
    QString shown;
    QString shownDetails;
    QWidget *parent = nullptr;
    // The values are copied out here because the box is looked at only while it is open; the
    // checks wait until report() is back. Without accept() the test would wait forever.
    QTimer::singleShot(0, &window, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY2(box, "no message box came up");
        title = box->windowTitle();
        shown = box->text();
        shownDetails = box->detailedText();
        parent = box->parentWidget();
        box->accept();
    });
    MessageBoxReporter().report(&window, message, details);

    QCOMPARE(title, QStringLiteral("Kestrova"));
    QCOMPARE(shownDetails, details);
    QCOMPARE(parent, &window);
    QVERIFY2(shown.size() <= longest, qPrintable(QString::number(shown.size())));
    // Only the first 12 characters are compared, since a long message may be cut: the "huge" one
    // has 2015 and may show at most 1000.
    QVERIFY(shown.startsWith(message.left(12)));
    QVERIFY(window.isVisible());
}

// However the window manager hands on the focus when the box closes (openbox: to no window).
void TestMessageBoxReporter::focusGoesBackWhereItWas()
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    // A second field, so that the focus could come back to the wrong one.
    new QLineEdit(&window);
    // Stands in for whatever window a window manager might activate: it is made active just as the
    // box closes.
    QWidget elsewhere;
    elsewhere.show();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    // A check that fails inside the timer's function leaves only that function, so this flag tells
    // the test that the box really came up.
    bool boxUp = false;
    QTimer::singleShot(0, &window, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY2(box, "no message box came up");
        boxUp = true;
        box->accept();
        elsewhere.activateWindow();
    });
    MessageBoxReporter().report(&window, QStringLiteral("Cannot start the program."));

    QVERIFY(boxUp);
    // Activation goes through the window system and arrives later, so this waits; the focus inside
    // the window is checked only after it.
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(QApplication::focusWidget(), field);
}

void TestMessageBoxReporter::messageIsReadWithTheAlert_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("ordinary") << "Cannot start the program \"/opt/x\" of slot 2:\nNo such file.";
    // What the file name holds is read as it is written on standard error, not as markup.
    QTest::newRow("markup in a file name")
        << "Cannot start the program \"/opt/<b>x</b>\" of slot 2:\nNo such file.";
}

// A screen reader reads an alert's text from the controls that cannot take the focus: Orca 51
// leaves focusable labels out.
void TestMessageBoxReporter::messageIsReadWithTheAlert()
{
    QFETCH(QString, message);
    QWidget window;
    window.show();

    // Whether each label that shows the message takes the focus.
    QList<bool> focusable;
    QStringList read;
    QTimer::singleShot(0, &window, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY2(box, "no message box came up");
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text() != message)
                continue;
            QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(label);
            focusable << shown->state().focusable;
            read << shown->text(QAccessible::Name);
        }
        box->accept();
    });
    MessageBoxReporter().report(&window, message);

    QCOMPARE(focusable, QList<bool>{false});
    QCOMPARE(read, QStringList{message});
}

KESTROVA_TEST_MAIN(TestMessageBoxReporter)
#include "tst_messageboxreporter.moc"

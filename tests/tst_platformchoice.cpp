// SPDX-License-Identifier: MIT
#include "app/startup/PlatformChoice.h"

#include <QTest>

#include <vector>

// Which platform Kestrova asks Qt for, from its command line and environment alone.
class TestPlatformChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLineForQt_data();
    void commandLineForQt();
};

using Environment = PlatformChoice::Environment;
// Lets the structure travel in a test data column.
Q_DECLARE_METATYPE(Environment)

void TestPlatformChoice::commandLineForQt_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QList<QByteArray> program{"kestrova"};
    // Qt tries the platforms of such a list in order, so wayland is used only when xcb cannot be
    // loaded.
    const QList<QByteArray> xcbFirst{"kestrova", "-platform", "xcb;wayland"};

    QTest::newRow("X server") << program << Environment{.display = ":0"} << xcbFirst;
    // The choice goes straight after the program name and the user's own arguments follow it
    // unchanged.
    QTest::newRow("X server, Qt options after the choice")
        << QList<QByteArray>{"kestrova", "-style", "fusion", "-reverse"}
        << Environment{.display = ":1"}
        << xcbFirst + QList<QByteArray>{"-style", "fusion", "-reverse"};
    QTest::newRow("no X server") << program << Environment{} << program;
    // xServerAnswers keeps its default here, and the X server still comes first although Wayland
    // is there too.
    QTest::newRow("Wayland session with its X server")
        << program << Environment{.display = ":0", .waylandDisplay = "wayland-0"} << xcbFirst;
    // DISPLAY alone is not enough: when the server does not answer, xcb is left out of the list
    // altogether.
    QTest::newRow("Wayland session whose X server is gone")
        << program
        << Environment{.display = ":0", .waylandDisplay = "wayland-0", .xServerAnswers = false}
        << QList<QByteArray>{"kestrova", "-platform", "wayland"};
    // Qt reads an empty QT_QPA_PLATFORM as none.
    QTest::newRow("empty QT_QPA_PLATFORM")
        << program << Environment{.qpaPlatform = "", .display = ":0"} << xcbFirst;
    // A platform set by the user wins, so the command line passes through unchanged.
    QTest::newRow("user's QT_QPA_PLATFORM")
        << program << Environment{.qpaPlatform = "wayland", .display = ":0"} << program;
    QTest::newRow("user's QT_QPA_PLATFORM with arguments")
        << program << Environment{.qpaPlatform = "xcb:nomitshm", .display = ":0"} << program;
    // The option is found anywhere in the line, not only right after the program name.
    QTest::newRow("user's -platform")
        << QList<QByteArray>{"kestrova", "-style", "fusion", "-platform", "wayland"}
        << Environment{.display = ":0"}
        << QList<QByteArray>{"kestrova", "-style", "fusion", "-platform", "wayland"};
    QTest::newRow("user's --platform")
        << QList<QByteArray>{"kestrova", "--platform", "offscreen"} << Environment{.display = ":0"}
        << QList<QByteArray>{"kestrova", "--platform", "offscreen"};
    // Qt takes a program's own argument for its option only with the dash.
    QTest::newRow("an argument named platform")
        << QList<QByteArray>{"kestrova", "platform"} << Environment{.display = ":0"}
        << QList<QByteArray>{"kestrova", "-platform", "xcb;wayland", "platform"};
    // With no program name there is nothing to put the choice after, so the line stays empty.
    QTest::newRow("no program name")
        << QList<QByteArray>{} << Environment{.display = ":0"} << QList<QByteArray>{};
}

void TestPlatformChoice::commandLineForQt()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(Environment, environment);
    QFETCH(QList<QByteArray>, expected);

    // The pointers lead into the byte arrays of arguments, which must stay alive and unchanged
    // while choice is in use.
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    // Counted before the closing null is added, since argc leaves it out. The null comes before
    // data() is taken because push_back may move the array.
    const int argc = int(argv.size());
    argv.push_back(nullptr);

    PlatformChoice choice(argc, argv.data(), environment);

    QList<QByteArray> got;
    for (int i = 0; i < choice.argc(); ++i)
        got.append(choice.argv()[i]);
    QCOMPARE(got, expected);
    QVERIFY2(choice.argv()[choice.argc()] == nullptr, "the command line is not null-terminated");
}

// No application object is made: the choice has to work before one exists.
QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"

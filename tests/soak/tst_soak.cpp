// SPDX-License-Identifier: MIT
#include "support/ChildProcesses.h"
#include "support/KestrovaParts.h"
#include "support/RecordingServices.h"
#include "support/ShippedPictures.h"
#include "support/TestMain.h"

#include "app/launch/DesktopProgramStarter.h"
#include "app/pictures/PictureFileLoader.h"
#include "app/widgets/PictureBox.h"
#include "settings/PictureTable.h"
#include "toolbar/ToolbarWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

namespace {

struct Usage
{
    int descriptors = 0;
    qint64 rssKiB = 0;
    int children = 0;
    int zombies = 0;
};

Usage usage()
{
    // A reaped program's watch, and with it its pidfd, goes with deleteLater(), which a loop of
    // processEvents() alone leaves waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Usage now;
    now.descriptors = static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                now.rssKiB = line.mid(6).trimmed().split(' ').constFirst().toLongLong();
        }
    }
    const ChildProcesses processes = ChildProcesses::now();
    now.children = processes.children;
    now.zombies = processes.zombies;
    return now;
}

} // namespace

// Kestrova left running for a long use: nothing it holds may grow with the number of actions.
class TestSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void longUseGrowsNothing();

private:
    void confirmAll(ToolbarWindow &toolbar, int round);
    void startAll(ToolbarWindow &toolbar);
};

void TestSoak::confirmAll(ToolbarWindow &toolbar, int round)
{
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot) {
        Parts::settingsButton(&toolbar, slot)->click();
        SettingsWindow *settings = Parts::settingsWindow(slot);
        // Every table name in turn and a name of none, so each entry and the generic path run.
        const auto pick =
            static_cast<std::size_t>(round + slot) % (PictureTable::entries.size() + 1);
        Parts::nameField(settings)->setText(pick < PictureTable::entries.size()
                                                ? QString(PictureTable::entries[pick].name)
                                                : QStringLiteral("none of them"));
        Parts::okButton(settings)->click();
    }
}

// Clicks every slot's picture in turn; the slots are far enough apart to make no double click.
void TestSoak::startAll(ToolbarWindow &toolbar)
{
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot)
        QTest::mouseClick(toolbar.windowHandle(), Qt::LeftButton, {}, Parts::pictureSpot(slot));
}

void TestSoak::initTestCase()
{
    // The offscreen platform warns at every settings window shown; thousands would drown the
    // figures this test prints.
    static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.contains(QLatin1String("does not support raise()")))
                standard(type, context, text);
        });
}

void TestSoak::longUseGrowsNothing()
{
    constexpr int confirmRounds = 6000; // 36000 "&OK" cycles
    constexpr int startRounds = 300;    // 1806 program starts with the warm-up

    QTemporaryDir scratch;
    const QString log = scratch.filePath(QStringLiteral("starts"));
    const QString program = scratch.filePath(QStringLiteral("program"));
    {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho $$ >> '" + QFile::encodeName(log) + "'\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    DesktopProgramStarter starter;
    PictureFileLoader loader;
    RecordingReporter reporter;
    RecordingDesktop desktop;
    const SystemServices services{starter, loader, reporter, desktop, shippedPictureFolder()};
    ToolbarWindow toolbar(services);
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    for (int slot = 1; slot <= ToolbarWindow::slotCount; ++slot) {
        Parts::settingsButton(&toolbar, slot)->click();
        SettingsWindow *settings = Parts::settingsWindow(slot);
        Parts::pathField(settings)->setText(program);
        Parts::okButton(settings)->click();
    }

    // Warm up: every window made, every picture and Qt reader loaded once.
    confirmAll(toolbar, 0);
    startAll(toolbar);
    QTRY_COMPARE(usage().children, 0);
    const Usage before = usage();

    QElapsedTimer clock;
    clock.start();
    for (int round = 1; round <= confirmRounds; ++round) {
        confirmAll(toolbar, round);
        if (round % (confirmRounds / startRounds) == 0)
            startAll(toolbar);
        QCoreApplication::processEvents();
    }
    const int starts = ToolbarWindow::slotCount * (startRounds + 1);
    qInfo("%d \"&OK\" cycles and %d program starts in %lld ms",
          confirmRounds * ToolbarWindow::slotCount, starts, clock.elapsed());
    QVERIFY2(reporter.messages.isEmpty(), qPrintable(reporter.messages.join(u'\n')));

    const auto startsLogged = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
    };
    QTRY_COMPARE(startsLogged(), starts);
    QTRY_COMPARE(usage().children, 0);
    const Usage after = usage();
    qInfo("descriptors %d -> %d, RSS %lld -> %lld KiB", before.descriptors, after.descriptors,
          before.rssKiB, after.rssKiB);

    QCOMPARE(after.descriptors, before.descriptors);
    QCOMPARE(after.zombies, 0);
    constexpr qint64 rssBoundKiB = 2048; // allocator noise, not a leak per action
    QVERIFY2(after.rssKiB - before.rssKiB <= rssBoundKiB,
             qPrintable(QStringLiteral("RSS grew by %1 KiB").arg(after.rssKiB - before.rssKiB)));
}

KESTROVA_TEST_MAIN(TestSoak)
#include "tst_soak.moc"

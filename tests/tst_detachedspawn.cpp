// SPDX-License-Identifier: MIT
#include "app/launch/DetachedSpawn.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/types.h>
#include <sys/wait.h>

// The test is linked with --wrap=read: every read the library makes comes here, and the test
// makes the next one fail as the system may make it fail.
namespace {

int nextReadError = 0;

} // namespace

extern "C" ssize_t __real_read(int fd, void *buffer, size_t size);

extern "C" ssize_t __wrap_read(int fd, void *buffer, size_t size)
{
    if (nextReadError != 0) {
        errno = std::exchange(nextReadError, 0);
        return -1;
    }
    return __real_read(fd, buffer, size);
}

// What a start makes of a failed read of the pipe its child reports through.
class TestDetachedSpawn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedReadOfTheErrorPipe_data();
    void failedReadOfTheErrorPipe();
};

void TestDetachedSpawn::failedReadOfTheErrorPipe_data()
{
    QTest::addColumn<int>("readError");
    QTest::addColumn<int>("reported");
    QTest::addColumn<bool>("handedBack"); // the child, for the caller to reap

    // The child's own report still comes: the program does not exist; the child is reaped.
    QTest::newRow("interrupted: read again") << EINTR << ENOENT << false;
    // Whatever the child did is unknown, which is no start; it may run on, so the start does not
    // wait for it, and hands it back.
    QTest::newRow("failed: no start") << EIO << EIO << true;
}

void TestDetachedSpawn::failedReadOfTheErrorPipe()
{
    QFETCH(int, readError);
    QFETCH(int, reported);
    QFETCH(bool, handedBack);
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("no such program"));

    nextReadError = readError;
    const DetachedSpawn::Result result = DetachedSpawn::start(missing, {}, {}, {});
    QCOMPARE(nextReadError, 0);
    QVERIFY2(result.failure, "reported as started");
    QCOMPARE(*result.failure, QString::fromLocal8Bit(std::strerror(reported)));
    QCOMPARE(result.pid != 0, handedBack);
    if (handedBack)
        QCOMPARE(::waitpid(static_cast<pid_t>(result.pid), nullptr, 0), result.pid);
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1); // no other child is left
    QCOMPARE(errno, ECHILD);
}

QTEST_GUILESS_MAIN(TestDetachedSpawn)
#include "tst_detachedspawn.moc"

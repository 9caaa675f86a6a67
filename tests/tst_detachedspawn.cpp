// SPDX-License-Identifier: MIT
#include "app/system/DetachedSpawn.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/types.h>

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

    // The child's own report still comes: the program does not exist.
    QTest::newRow("interrupted: read again") << EINTR << ENOENT;
    // Whatever the child did is unknown, which is no start.
    QTest::newRow("failed: no start") << EIO << EIO;
}

void TestDetachedSpawn::failedReadOfTheErrorPipe()
{
    QFETCH(int, readError);
    QFETCH(int, reported);
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("no such program"));

    nextReadError = readError;
    const auto failure = DetachedSpawn::start(missing, {}, {}, {}).failure;
    QCOMPARE(nextReadError, 0);
    QVERIFY2(failure, "reported as started");
    QCOMPARE(*failure, QString::fromLocal8Bit(std::strerror(reported)));
}

QTEST_GUILESS_MAIN(TestDetachedSpawn)
#include "tst_detachedspawn.moc"

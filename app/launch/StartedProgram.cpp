// SPDX-License-Identifier: MIT
#include "app/launch/StartedProgram.h"

#include "app/launch/ErrorOutputTail.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where the kernel lacks pidfd_open (before 5.3) or a sandbox refuses it.
constexpr int pollInterval = 250;  // ms
constexpr int lastWordsWait = 250; // ms

int openPidFd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

StartedProgram::StartedProgram(qint64 pid, QObject *parent) : RunningProgram(parent), m_pid(pid) {}

StartedProgram *StartedProgram::watch(qint64 pid)
{
    // The application's: one that still runs when Kestrova ends is let go then.
    auto *program = new StartedProgram(pid, QCoreApplication::instance());
    const int pidFd = openPidFd(pid);
    if (pidFd >= 0) {
        // Readable once the program has ended.
        auto *notifier = new QSocketNotifier(pidFd, QSocketNotifier::Read, program);
        connect(notifier, &QSocketNotifier::activated, program, &StartedProgram::reap);
        connect(notifier, &QObject::destroyed, [pidFd] { ::close(pidFd); });
        program->m_watcher = notifier;
    } else {
        auto *timer = new QTimer(program);
        connect(timer, &QTimer::timeout, program, &StartedProgram::reap);
        timer->start(pollInterval);
        program->m_watcher = timer;
    }
    return program;
}

void StartedProgram::reap()
{
    if (m_reaped)
        return;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return; // still running
    // done < 0: someone else reaped it (ECHILD); how it ended is unknown, and no failure.
    const QString failure = done > 0 ? failureOf(status) : QString();
    m_reaped = true;
    if (auto *notifier = qobject_cast<QSocketNotifier *>(m_watcher))
        notifier->setEnabled(false); // a pidfd stays readable
    else if (auto *timer = qobject_cast<QTimer *>(m_watcher))
        timer->stop();
    // The relay may still pass on the program's last words: they come when it ends, soon after
    // the program unless a process the program started keeps its standard error.
    if (!failure.isEmpty() && m_errorOutput && !m_errorOutput->isFinished()) {
        connect(m_errorOutput, &ErrorOutputTail::finished, this, [this, failure] { end(failure); });
        QTimer::singleShot(lastWordsWait, this, [this, failure] { end(failure); });
        return;
    }
    end(failure);
}

void StartedProgram::end(const QString &failure)
{
    if (m_ended)
        return;
    m_ended = true;
    const QString errorOutput =
        !failure.isEmpty() && m_errorOutput ? m_errorOutput->lastLines() : QString();
    forgetErrorOutput();
    Q_EMIT ended(failure, errorOutput);
    deleteLater();
}

void StartedProgram::setErrorOutput(ErrorOutputTail *errorOutput)
{
    m_errorOutput = errorOutput;
    errorOutput->setParent(this);
}

void StartedProgram::forgetErrorOutput()
{
    if (m_errorOutput)
        std::exchange(m_errorOutput, nullptr)->letGo();
}

QString StartedProgram::failureOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        if (WEXITSTATUS(waitStatus) == 0)
            return {};
        return QCoreApplication::translate("StartedProgram", "exited with status %1")
            .arg(WEXITSTATUS(waitStatus));
    }
    if (WIFSIGNALED(waitStatus))
        return QCoreApplication::translate("StartedProgram", "was ended by signal %1 (%2)")
            .arg(QString::number(WTERMSIG(waitStatus)),
                 QString::fromLocal8Bit(::strsignal(WTERMSIG(waitStatus))));
    return {};
}

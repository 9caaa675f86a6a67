// SPDX-License-Identifier: MIT
#include "app/system/DetachedSpawn.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// What the child writes to the pipe when a step before the program's own code fails; one
// write below PIPE_BUF, so the parent reads all of it or nothing.
struct ChildFailure
{
    enum Step : int { ForkProgram, EnterFolder, Execute } step;
    int error;
};

// Only async-signal-safe calls between fork and exec.
void reportAndExit(int pipeFd, ChildFailure::Step step, int error)
{
    const ChildFailure failure{step, error};
    [[maybe_unused]] const auto written = ::write(pipeFd, &failure, sizeof failure);
    ::_exit(127);
}

// Kestrova's environment entries as they are, bytes unchanged, less the withheld names.
std::vector<char *> environmentWithout(const QByteArrayList &withheld)
{
    std::vector<char *> entries;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArrayView text(*entry);
        const auto named = [&](const QByteArray &name) {
            return text.size() > name.size() && text.startsWith(name) && text[name.size()] == '=';
        };
        if (std::none_of(withheld.cbegin(), withheld.cend(), named))
            entries.push_back(*entry);
    }
    entries.push_back(nullptr);
    return entries;
}

void closeInheritedDescriptors(int keep, long maxFd)
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11 lack CLOSE_RANGE_CLOEXEC.
    for (long fd = 3; fd < maxFd; ++fd) {
        if (fd != keep)
            ::close(static_cast<int>(fd));
    }
}

// Kestrova's own handlers must not run in the child, and the program gets a clean mask.
void resetSignals()
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action = {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
            (action.sa_handler != SIG_IGN || signal == SIGPIPE))
            ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace

std::optional<QString> DetachedSpawn::start(const QString &program, const QStringList &arguments,
                                            const QString &folder, const QByteArrayList &withheld)
{
    // Everything the child needs is made before fork: it must not allocate.
    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char *> envp = environmentWithout(withheld);
    const QByteArray folderName = QFile::encodeName(folder);
    const long maxFd = ::sysconf(_SC_OPEN_MAX);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));

    // Signals stay blocked until the child has reset Kestrova's handlers.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // The program is forked from a short-lived intermediate, so that it is no child of
    // Kestrova's: nothing has to reap it, and it outlives Kestrova.
    const pid_t intermediate = ::fork();
    if (intermediate != 0)
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (intermediate < 0) {
        const int error = errno;
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return QString::fromLocal8Bit(std::strerror(error));
    }
    if (intermediate == 0) {
        ::close(errorPipe[0]);
        resetSignals();
        ::setsid();
        const pid_t child = ::fork();
        if (child < 0)
            reportAndExit(errorPipe[1], ChildFailure::ForkProgram, errno);
        if (child == 0) {
            closeInheritedDescriptors(errorPipe[1], maxFd);
            // In the child alone: Kestrova's own folder never changes.
            if (!folderName.isEmpty() && ::chdir(folderName.constData()) != 0)
                reportAndExit(errorPipe[1], ChildFailure::EnterFolder, errno);
            ::execve(argv.front(), argv.data(), envp.data());
            reportAndExit(errorPipe[1], ChildFailure::Execute, errno);
        }
        ::_exit(0);
    }

    ::close(errorPipe[1]);
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes on a successful exec; otherwise the child wrote the step that failed.
    ChildFailure failure{};
    ssize_t got;
    do {
        got = ::read(errorPipe[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(errorPipe[0]);

    if (got != sizeof failure)
        return std::nullopt;
    const QString reason = QString::fromLocal8Bit(std::strerror(failure.error));
    if (failure.step == ChildFailure::EnterFolder)
        return QCoreApplication::translate("DetachedSpawn",
                                           "The program's folder \"%1\" could not be entered: %2")
            .arg(folder, reason);
    return reason;
}

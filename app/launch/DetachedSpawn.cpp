// SPDX-License-Identifier: MIT
#include "app/launch/DetachedSpawn.h"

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
    enum Step : int { EnterFolder, Execute } step;
    int error;
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void reportAndExit(int pipeFd, ChildFailure::Step step, int error)
{
    const ChildFailure failure{step, error};
    [[maybe_unused]] const auto written = ::write(pipeFd, &failure, sizeof failure);
    ::_exit(127);
}

// Kestrova's environment entries as they are, bytes unchanged, less the withheld names, then
// the added entries, which the caller keeps alive.
std::vector<char *> environmentWithout(const QByteArrayList &withheld, QByteArrayList &added)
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
    for (QByteArray &entry : added)
        entries.push_back(entry.data());
    entries.push_back(nullptr);
    return entries;
}

// Everything the child needs, made before fork: it must not allocate.
struct Execution
{
    Execution(const QString &program, const QStringList &arguments, const QString &folder,
              const QByteArrayList &withheld, const QByteArrayList &addedEntries)
        : added(addedEntries), envp(environmentWithout(withheld, added)),
          folderName(QFile::encodeName(folder)), maxFd(::sysconf(_SC_OPEN_MAX))
    {
        words.push_back(QFile::encodeName(program));
        for (const QString &argument : arguments)
            words.push_back(QFile::encodeName(argument));
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
    }
    Execution(const Execution &) = delete;
    Execution &operator=(const Execution &) = delete;

    std::vector<QByteArray> words;
    std::vector<char *> argv;
    QByteArrayList added;
    std::vector<char *> envp;
    QByteArray folderName;
    long maxFd;
};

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

// Signals stay blocked in the child until it has reset Kestrova's handlers.
pid_t forkWithSignalsBlocked()
{
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid != 0)
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return pid;
}

[[noreturn]] void runProgram(const Execution &execution, int errorPipe)
{
    resetSignals();
    ::setsid();
    closeInheritedDescriptors(errorPipe, execution.maxFd);
    // In the child alone: Kestrova's own folder never changes.
    if (!execution.folderName.isEmpty() && ::chdir(execution.folderName.constData()) != 0)
        reportAndExit(errorPipe, ChildFailure::EnterFolder, errno);
    ::execve(execution.argv.front(), execution.argv.data(), execution.envp.data());
    reportAndExit(errorPipe, ChildFailure::Execute, errno);
}

void waitFor(pid_t process)
{
    int status = 0;
    while (::waitpid(process, &status, 0) < 0 && errno == EINTR) {
    }
}

// What the child reported through the pipe, which closes on a successful exec.
struct PipeReport
{
    bool readFailed = false; // then nothing is known of the child
    std::optional<QString> failure;
};

// A read that fails tells nothing of the program, so it is no start either.
PipeReport readPipe(int pipeFd, const QString &folder)
{
    ChildFailure failure{};
    ssize_t got;
    do {
        got = ::read(pipeFd, &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return {true, systemReason(errno)};
    if (got != sizeof failure)
        return {};
    const QString reason = systemReason(failure.error);
    if (failure.step == ChildFailure::EnterFolder)
        return {false, QCoreApplication::translate(
                           "DetachedSpawn", "The program's folder \"%1\" could not be entered: %2")
                           .arg(folder, reason)};
    return {false, reason};
}

} // namespace

DetachedSpawn::Result DetachedSpawn::start(const QString &program, const QStringList &arguments,
                                           const QString &folder, const QByteArrayList &withheld,
                                           const QByteArrayList &added)
{
    const Execution execution(program, arguments, folder, withheld, added);
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return {0, systemReason(errno)};

    const pid_t child = forkWithSignalsBlocked();
    if (child < 0) {
        const int error = errno;
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return {0, systemReason(error)};
    }
    if (child == 0) {
        ::close(errorPipe[0]);
        runProgram(execution, errorPipe[1]);
    }

    ::close(errorPipe[1]);
    const PipeReport report = readPipe(errorPipe[0], folder);
    ::close(errorPipe[0]);
    if (report.readFailed)
        return {child, report.failure}; // it may run: the caller reaps it when it ends
    if (report.failure) {
        waitFor(child); // it ends at once, having told why
        return {0, report.failure};
    }
    return {child, std::nullopt};
}

// SPDX-License-Identifier: MIT
#include "app/launch/DetachedSpawn.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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

// What the program is started with, made before the spawn.
struct Execution
{
    Execution(const QString &program, const QStringList &arguments, const QString &folder,
              const QByteArrayList &withheld, const QByteArrayList &addedEntries)
        : added(addedEntries), envp(environmentWithout(withheld, added)),
          folderName(QFile::encodeName(folder))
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
};

// Kestrova's own handlers must not run in the program, nor its ignored SIGPIPE hold there.
sigset_t signalsToReset()
{
    sigset_t reset;
    sigemptyset(&reset);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action = {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
            (action.sa_handler != SIG_IGN || signal == SIGPIPE))
            sigaddset(&reset, signal);
    }
    return reset;
}

// Why folder cannot be entered, if it cannot: asked only once a start has failed, to tell the
// folder's failure from the program's.
std::optional<int> folderFailure(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (::access(folder.constData(), X_OK) != 0)
        return errno;
    return std::nullopt;
}

} // namespace

DetachedSpawn::Result DetachedSpawn::start(const QString &program, const QStringList &arguments,
                                           const QString &folder, const QByteArrayList &withheld,
                                           const QByteArrayList &added,
                                           const QList<Descriptor> &descriptors)
{
    const Execution execution(program, arguments, folder, withheld, added);
    // One call, without copying Kestrova's memory as fork would: the program gets a session of
    // its own, a clean signal mask and default handlers, Kestrova's descriptors 0 to 2 only,
    // and its folder; an exec or folder failure comes back as the call's own error.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    const sigset_t reset = signalsToReset();
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const Descriptor &descriptor : descriptors)
        posix_spawn_file_actions_adddup2(&actions, descriptor.kestrovas, descriptor.programs);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!execution.folderName.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, execution.folderName.constData());

    pid_t child = 0;
    const int error = ::posix_spawn(&child, execution.argv.front(), &actions, &attributes,
                                    execution.argv.data(), execution.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error == 0)
        return {child, std::nullopt};
    if (!execution.folderName.isEmpty()) {
        if (const std::optional<int> folderError = folderFailure(execution.folderName))
            return {0, QCoreApplication::translate(
                           "DetachedSpawn", "The program's folder \"%1\" could not be entered: %2")
                           .arg(folder, systemReason(*folderError))};
    }
    return {0, systemReason(error)};
}

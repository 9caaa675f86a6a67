// SPDX-License-Identifier: MIT
// Preloaded into Kestrova by test_memory.py. Just before a file takes the name
// $KESTROVA_E2E_STOP_BEFORE, through a rename or a link (QSaveFile on Linux links its unnamed file
// in place when nothing has the name yet), it writes the call and the file it would name to
// $KESTROVA_E2E_STOP_MARKER and stops its process: the test then kills it there, at the worst
// moment a crash or a power cut could find it. It changes nothing else.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The path as the kernel reads it: relative ones from dirfd's folder or the working folder.
std::string absolute(int dirfd, const char *path)
{
    if (path[0] == '/')
        return path;
    char folder[4096];
    ssize_t length = -1;
    if (dirfd == AT_FDCWD) {
        if (getcwd(folder, sizeof folder))
            length = ssize_t(std::strlen(folder));
    } else {
        const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
        length = readlink(link.c_str(), folder, sizeof folder);
    }
    if (length < 0)
        return path;
    return std::string(folder, std::size_t(length)) + '/' + path;
}

void stopBeforeNaming(const char *call, int fromDir, const char *from, int toDir, const char *to)
{
    const char *target = std::getenv("KESTROVA_E2E_STOP_BEFORE");
    const char *marker = std::getenv("KESTROVA_E2E_STOP_MARKER");
    if (!target || !marker || absolute(toDir, to) != target)
        return;
    // A link onto a name in use fails and names nothing (QSaveFile then renames): no stop there.
    if (std::strncmp(call, "link", 4) == 0 && faccessat(toDir, to, F_OK, AT_SYMLINK_NOFOLLOW) == 0)
        return;
    const std::string line = std::string(call) + ' ' + absolute(fromDir, from) + '\n';
    const int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
            std::abort();
        close(fd);
    }
    raise(SIGSTOP);
}

template <typename Function> Function *next(const char *name)
{
    return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int rename(const char *from, const char *to) noexcept
{
    stopBeforeNaming("rename", AT_FDCWD, from, AT_FDCWD, to);
    return next<int(const char *, const char *)>("rename")(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to) noexcept
{
    stopBeforeNaming("renameat", fromDir, from, toDir, to);
    return next<int(int, const char *, int, const char *)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags) noexcept
{
    stopBeforeNaming("renameat2", fromDir, from, toDir, to);
    return next<int(int, const char *, int, const char *, unsigned)>("renameat2")(fromDir, from,
                                                                                  toDir, to, flags);
}

int link(const char *from, const char *to) noexcept
{
    stopBeforeNaming("link", AT_FDCWD, from, AT_FDCWD, to);
    return next<int(const char *, const char *)>("link")(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) noexcept
{
    stopBeforeNaming("linkat", fromDir, from, toDir, to);
    return next<int(int, const char *, int, const char *, int)>("linkat")(fromDir, from, toDir, to,
                                                                          flags);
}
}

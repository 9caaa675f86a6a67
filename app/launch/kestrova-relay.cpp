// SPDX-License-Identifier: MIT
// kestrova-relay: what a started program writes to its standard error, passed on. Kestrova
// starts one beside each program, in a session of its own as it starts every process
// (DetachedSpawn): descriptor 0 is the read end of the program's standard error, 2 is where
// Kestrova's own standard error goes, and 1, non-blocking, leads to Kestrova while it wants the
// output's last lines.
//
// The program never waits on Kestrova: everything goes on to descriptor 2 as it comes, whatever
// becomes of Kestrova; a full pipe to Kestrova drops what does not fit, a closed one is let go.
// It keeps nothing, and ends when the program and every process that shares its standard error
// have closed it.
#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace {

// False once the descriptor no longer takes anything; a short write is written on.
bool writeAll(int fd, const char *bytes, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

} // namespace

int main()
{
    // Kestrova gone, or its standard error a closed pipe: an error to let go, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    bool toOutput = true, toKestrova = true;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        if (toOutput)
            toOutput = writeAll(2, buffer, got);
        if (toKestrova) {
            const ssize_t written = ::write(1, buffer, static_cast<size_t>(got));
            // EAGAIN: Kestrova has not read the pipe's 64 KiB; the rest of this piece is dropped.
            if (written < 0 && errno != EAGAIN && errno != EINTR) {
                toKestrova = false;
                ::close(1);
            }
        }
    }
}

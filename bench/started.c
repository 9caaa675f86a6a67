// SPDX-License-Identifier: MIT
/* The program a click starts: appends its start time on CLOCK_MONOTONIC, in seconds, to the
 * file named by BENCH_STARTED_FILE, and ends. Taken first thing, before any other work. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *path = getenv("BENCH_STARTED_FILE");
    if (!path)
        return 2;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    dprintf(fd, "%lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
    close(fd);
    return 0;
}

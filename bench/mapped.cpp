// SPDX-License-Identifier: MIT
// Starts a program, times it from exec until its first top-level window is mapped (MapNotify
// on the root window), then reports its memory from /proc/PID/smaps_rollup and ends it.
//   bench_mapped PROGRAM  ->  "ms rss_kib pss_kib private_kib private_dirty_kib"
#include "ProcessMemory.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

double nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [settle-ms]\n", argv[0]);
        return 2;
    }
    const int settleMs = argc > 2 ? std::atoi(argv[2]) : 500;
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    char *programArgv[] = {argv[1], nullptr};
    pid_t pid;
    const double start = nowMs();
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, programArgv, environ) != 0) {
        std::perror("posix_spawn");
        return 2;
    }
    double mapped = -1;
    while (mapped < 0) {
        xcb_generic_event_t *event = xcb_wait_for_event(x);
        if (!event)
            return 2;
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
            mapped = nowMs();
        free(event);
    }

    // Let it finish its first paint before reading its memory.
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    std::printf("%.2f %s\n", mapped - start, memoryFigures(pid).c_str());

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(x);
    return 0;
}

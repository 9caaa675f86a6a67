// SPDX-License-Identifier: MIT
// Drives Kestrova under X with XTest input, as a user would:
// - clicks on slot pictures, timed from the sending of the button release until the started
//   program records its start (CLOCK_MONOTONIC both), alternating with a bare posix_spawn of
//   the same program timed from the call; the first click on each slot is reported apart, as
//   it also makes the slot's settings window;
// - clicks on slot pictures timed from the same moment until the screen first shows the slot's
//   busy look, read back with GetImage requests sent one after another: separate clicks, so that
//   the reading costs the clicks timed to the start nothing;
// - then "&OK" with a picture name in all six slots, a check that every slot's picture changed,
//   and Kestrova's memory after it.
// Kestrova runs in a fresh folder holding the started program under the name an untouched
// slot starts, so no file dialog is needed.
// - with a drag's source, files dropped on slot pictures, timed from the sending of the button
//   release until the started program's first instruction, as the clicks are;
//   and the same drops on a bare Qt window in the toolbar's place that starts the program (the
//   drop's floor: what the drag's source and Qt take), once Kestrova has ended;
//   bench_drive KESTROVA STARTED_PROGRAM [warm-clicks [DRAG_SOURCE DROP_FLOOR]]
//   -> lines "click_first MS", "click MS", "spawn MS", "busy MS ROUND_TRIP_MS", "drop MS",
//   "drop_floor MS",
//            "six_slots RSS PSS PRIVATE PRIVATE_DIRTY" (KiB)
#include "ProcessMemory.h"
#include "settings/PictureTableData.h"
#include "settings/SettingsWindowData.h"
#include "toolbar/ToolbarWindowData.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr int toolbarX = ToolbarWindowData::place.x;
constexpr int toolbarY = ToolbarWindowData::place.y;
constexpr int timeoutMs = 10000;
// The first six of the names that have pictures of their own, one for each slot.
static_assert(PictureTableData::entries.size() >= 6);

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_drive: %s\n", what.c_str());
    std::exit(1);
}

double nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void sleepMs(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

class Display
{
public:
    Display() : m_x(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_x))
            fail("no X display");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
        loadKeymap();
        sync();
    }
    ~Display() { xcb_disconnect(m_x); }

    // A round trip: every request sent so far has been handled by the server.
    void sync() { std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr)); }

    // Waits for the next top-level MapNotify or UnmapNotify; returns its window.
    xcb_window_t waitFor(uint8_t type, const char *what)
    {
        const double deadline = nowMs() + timeoutMs;
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_x)) {
                const uint8_t got = event->response_type & 0x7f;
                xcb_window_t window = XCB_NONE;
                if (got == XCB_MAP_NOTIFY)
                    window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
                else if (got == XCB_UNMAP_NOTIFY)
                    window = reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window;
                std::free(event);
                if (got == type)
                    return window;
            }
            const int left = int(deadline - nowMs());
            if (left <= 0 || xcb_connection_has_error(m_x))
                fail(std::string("timed out waiting for ") + what);
            pollfd fd = {xcb_get_file_descriptor(m_x), POLLIN, 0};
            poll(&fd, 1, left);
        }
    }

    void moveTo(int x, int y)
    {
        xcb_test_fake_input(m_x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(x),
                            int16_t(y), 0);
    }
    void button(bool press)
    {
        xcb_test_fake_input(m_x, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    }
    // Presses and, after the toolkit had time to take the press, sends the release; returns
    // the time right before the release leaves for the server.
    double click(int x, int y)
    {
        moveTo(x, y);
        button(true);
        sync();
        sleepMs(20);
        button(false);
        const double released = nowMs();
        xcb_flush(m_x);
        return released;
    }

    // Presses at one point, moves in steps to another, as a hand does, and releases there;
    // returns the time right before the release leaves for the server. XDND follows the moves,
    // and the target answers each whether it takes the drop.
    double drag(int fromX, int fromY, int toX, int toY)
    {
        moveTo(fromX, fromY);
        button(true);
        sync();
        sleepMs(30); // the source's drag has begun
        constexpr int steps = 8;
        for (int step = 1; step <= steps; ++step) {
            moveTo(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
            sync();
            sleepMs(15);
        }
        sleepMs(50); // the last position's answer has come back
        button(false);
        const double released = nowMs();
        xcb_flush(m_x);
        return released;
    }

    void key(xcb_keysym_t sym, bool press)
    {
        xcb_test_fake_input(m_x, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(sym).first,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void chord(xcb_keysym_t modifier, xcb_keysym_t sym)
    {
        key(modifier, true);
        key(sym, true);
        key(sym, false);
        key(modifier, false);
    }
    void type(const char *text)
    {
        for (const char *c = text; *c; ++c) {
            // Printable ASCII keysyms are the characters themselves.
            const auto [code, shifted] = keycode(xcb_keysym_t(*c));
            if (shifted)
                chord(shiftL, xcb_keysym_t(*c));
            else {
                key(xcb_keysym_t(*c), true);
                key(xcb_keysym_t(*c), false);
            }
        }
        sync();
    }

    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }

    // A digest of what the screen shows in a rectangle.
    std::size_t shown(int x, int y, int width, int height)
    {
        xcb_get_image_reply_t *image =
            xcb_get_image_reply(m_x,
                                xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(x),
                                              int16_t(y), uint16_t(width), uint16_t(height), ~0U),
                                nullptr);
        if (!image)
            fail("cannot read the screen");
        const std::string pixels(reinterpret_cast<const char *>(xcb_get_image_data(image)),
                                 std::size_t(xcb_get_image_data_length(image)));
        std::free(image);
        return std::hash<std::string>{}(pixels);
    }

    static constexpr xcb_keysym_t shiftL = 0xffe1;
    static constexpr xcb_keysym_t controlL = 0xffe3;

private:
    void loadKeymap()
    {
        const xcb_setup_t *setup = xcb_get_setup(m_x);
        m_minKeycode = setup->min_keycode;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_x,
            xcb_get_keyboard_mapping(m_x, setup->min_keycode,
                                     uint8_t(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        if (!map)
            fail("no keyboard mapping");
        m_perKeycode = map->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
    }

    // The key that gives the keysym, and whether it needs Shift.
    std::pair<xcb_keycode_t, bool> keycode(xcb_keysym_t sym) const
    {
        for (std::size_t i = 0; i < m_keysyms.size(); ++i) {
            const std::size_t column = i % m_perKeycode;
            if (m_keysyms[i] == sym && column < 2)
                return {xcb_keycode_t(m_minKeycode + i / m_perKeycode), column == 1};
        }
        fail("no key types " + std::to_string(sym));
    }

    xcb_connection_t *m_x;
    xcb_window_t m_root = XCB_NONE;
    xcb_keycode_t m_minKeycode = 0;
    std::size_t m_perKeycode = 1;
    std::vector<xcb_keysym_t> m_keysyms;
};

// The started program's record: emptied before each start, watched for its writer's close.
class StartRecord
{
public:
    explicit StartRecord(fs::path file)
        : m_file(std::move(file)), m_inotify(inotify_init1(IN_CLOEXEC))
    {
        std::ofstream(m_file).flush();
        if (m_inotify < 0 || inotify_add_watch(m_inotify, m_file.c_str(), IN_CLOSE_WRITE) < 0)
            fail("cannot watch " + m_file.string());
    }
    ~StartRecord() { close(m_inotify); }

    void clear()
    {
        std::ofstream(m_file, std::ios::trunc).flush();
        drain();
    }

    // The start time the program recorded, in ms.
    double wait()
    {
        for (;;) {
            pollfd fd = {m_inotify, POLLIN, 0};
            if (poll(&fd, 1, timeoutMs) <= 0)
                fail("the started program did not record its start");
            drain();
            std::ifstream in(m_file);
            double seconds = 0;
            if (in >> seconds)
                return seconds * 1e3;
        }
    }

private:
    void drain()
    {
        pollfd fd = {m_inotify, POLLIN, 0};
        char events[4096];
        while (poll(&fd, 1, 0) > 0 && read(m_inotify, events, sizeof events) > 0) {
        }
    }

    fs::path m_file;
    int m_inotify;
};

// With an argument, the program's output is none of the figures: it goes nowhere.
pid_t spawnIn(const fs::path &folder, const char *program, const char *argument = nullptr)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (argument)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>(program), const_cast<char *>(argument), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0)
        fail(std::string("cannot start ") + program);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Slots are numbered from 1, as on the screen; the arrays count from 0.
std::size_t indexOf(int slot)
{
    return static_cast<std::size_t>(slot - 1);
}

int pictureCentreY(int slot)
{
    return toolbarY + 40 * (slot - 1) + 20;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s KESTROVA STARTED_PROGRAM [warm-clicks [DRAG_SOURCE DROP_FLOOR]]\n",
                     argv[0]);
        return 2;
    }
    const fs::path kestrova = fs::absolute(argv[1]);
    const fs::path started = fs::absolute(argv[2]);
    const int warmClicks = argc > 3 ? std::atoi(argv[3]) : 12;
    // Started in the run's folder: their paths hold from there too.
    const fs::path dragSourcePath = argc > 5 ? fs::absolute(argv[4]) : fs::path();
    const fs::path dropFloorPath = argc > 5 ? fs::absolute(argv[5]) : fs::path();
    const char *dragSource = argc > 5 ? dragSourcePath.c_str() : nullptr;
    const char *dropFloor = argc > 5 ? dropFloorPath.c_str() : nullptr;

    char folderTemplate[] = "/tmp/bench-drive-XXXXXX";
    if (!mkdtemp(folderTemplate))
        fail("no temporary folder");
    const fs::path folder = folderTemplate;
    // What a slot starts until its program is chosen, relative to Kestrova's working folder.
    fs::copy_file(started, folder / SettingsWindowData::pathPrompt);
    const fs::path recordFile = folder / "started";
    setenv("BENCH_STARTED_FILE", recordFile.c_str(), 1);
    StartRecord record(recordFile);

    Display x;
    const pid_t pid = spawnIn(folder, kestrova.c_str());
    x.waitFor(XCB_MAP_NOTIFY, "the toolbar window");
    sleepMs(300); // its first paint

    const auto clickPicture = [&](int slot) {
        record.clear();
        const double released = x.click(toolbarX + 60, pictureCentreY(slot));
        const double ms = record.wait() - released;
        sleepMs(30); // the started program ends, Kestrova is idle again
        return ms;
    };
    // What the screen shows of the left third of a slot's picture, clear of the pointer.
    const auto busyArea = [&](int slot) {
        return x.shown(toolbarX + 1, toolbarY + 40 * (slot - 1) + 1, 40, 39);
    };
    // The change counts from the sending of the first reading that shows it: the screen changed
    // between the server's handling of the reading before it and of this one, so within one
    // round trip either side.
    const auto clickToBusyLook = [&](int slot) {
        record.clear();
        const std::size_t idle = busyArea(slot);
        const double released = x.click(toolbarX + 60, pictureCentreY(slot));
        double sent = nowMs();
        int readings = 1;
        while (busyArea(slot) == idle) {
            sent = nowMs();
            ++readings;
            if (sent - released > timeoutMs)
                fail("slot " + std::to_string(slot) + " shows no busy look");
        }
        const double roundTrip = (nowMs() - released) / readings;
        record.wait();
        // The program has ended: the look goes, and Kestrova is idle again.
        for (const double deadline = nowMs() + timeoutMs; busyArea(slot) != idle; sleepMs(1)) {
            if (nowMs() > deadline)
                fail("slot " + std::to_string(slot) + " stays busy");
        }
        sleepMs(30);
        return std::pair(sent - released, roundTrip);
    };
    const auto spawnFloor = [&] {
        record.clear();
        char *programArgv[] = {const_cast<char *>(started.c_str()), nullptr};
        pid_t child;
        const double called = nowMs();
        if (posix_spawn(&child, started.c_str(), nullptr, nullptr, programArgv, environ) != 0)
            fail("posix_spawn failed");
        const double ms = record.wait() - called;
        waitpid(child, nullptr, 0);
        sleepMs(30);
        return ms;
    };

    for (int slot = 1; slot <= 6; ++slot)
        std::printf("click_first %.3f\n", clickPicture(slot));
    for (int i = 0; i < warmClicks; ++i) {
        std::printf("click %.3f\n", clickPicture(i % 6 + 1));
        std::printf("spawn %.3f\n", spawnFloor());
        // Another slot than the clicks before and after: the same place again this soon would
        // be a double click.
        const auto [busy, roundTrip] = clickToBusyLook((i + 3) % 6 + 1);
        std::printf("busy %.3f %.3f\n", busy, roundTrip);
    }

    // Drops from a drag's source, as a file manager's: pressed, it drags a file through XDND.
    // With no window manager it maps at the screen's top-left corner, clear of the toolbar.
    pid_t source = 0;
    const auto drops = [&](const char *label) {
        for (int i = 0; i < warmClicks / 2; ++i) {
            record.clear();
            const double released = x.drag(60, 40, toolbarX + 60, pictureCentreY(i % 6 + 1));
            std::printf("%s %.3f\n", label, record.wait() - released);
            sleepMs(100);
        }
    };
    if (dragSource) {
        const fs::path game = folder / "game.bin";
        std::fclose(std::fopen(game.c_str(), "w"));
        source = spawnIn(folder, dragSource, game.c_str());
        x.waitFor(XCB_MAP_NOTIFY, "the drag's source");
        sleepMs(300);
        drops("drop");
    }

    // "&OK" with a picture name in each slot.
    std::array<std::size_t, 6> before{};
    for (int slot = 1; slot <= 6; ++slot)
        before[indexOf(slot)] = x.shown(toolbarX + 1, toolbarY + 40 * (slot - 1) + 1, 119, 39);
    for (int slot = 1; slot <= 6; ++slot) {
        const int left = slot <= 4 ? 639 : 640;
        const int top = 298;
        x.click(toolbarX + 108, toolbarY + 32 + 40 * (slot - 1));
        const xcb_window_t settings = x.waitFor(XCB_MAP_NOTIFY, "a settings window");
        x.focus(settings);
        x.click(left + 76, top + 36);
        x.chord(Display::controlL, 'a');
        x.type(PictureTableData::entries[indexOf(slot)].name);
        x.click(left + 76, top + 68);
        x.waitFor(XCB_UNMAP_NOTIFY, "the settings window to close");
    }
    sleepMs(500); // the pictures are chosen and painted
    for (int slot = 1; slot <= 6; ++slot) {
        if (x.shown(toolbarX + 1, toolbarY + 40 * (slot - 1) + 1, 119, 39) == before[indexOf(slot)])
            fail("slot " + std::to_string(slot) + " shows no new picture");
    }

    std::printf("six_slots %s\n", memoryFigures(pid).c_str());

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (source) {
        x.waitFor(XCB_UNMAP_NOTIFY, "the toolbar to close");
        const pid_t floor = spawnIn(folder, dropFloor, started.c_str());
        x.waitFor(XCB_MAP_NOTIFY, "the drop's floor");
        sleepMs(300);
        drops("drop_floor");
        for (const pid_t ended : {floor, source}) {
            kill(ended, SIGTERM);
            waitpid(ended, nullptr, 0);
        }
    }
    fs::remove_all(folder);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("Kestrova did not end cleanly");
    return 0;
}

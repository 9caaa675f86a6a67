// SPDX-License-Identifier: MIT
// A started program as the desktop's own programs are: it maps a normal window that names its
// process, sets its user time on each key press, as toolkits do (and from a startup notification
// id, if it is given one), and appends "focused" or "not focused" with its window to
// $KESTROVA_E2E_FOCUS_LOG once the window manager has given it the keyboard focus, or
// $KESTROVA_E2E_FOCUS_WAIT seconds (10) have passed since it mapped the window. It then runs until
// it is closed or killed. Given $KESTROVA_E2E_PROBE_GATE, it starts as slowly as the test wants:
// it makes its window only once the file that names exists.
#include "XcbAtom.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <unistd.h>

namespace {

void setCardinal(xcb_connection_t *connection, xcb_window_t window, const char *name,
                 uint32_t value)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, xcbAtom(connection, name),
                        XCB_ATOM_CARDINAL, 32, 1, &value);
}

void report(xcb_window_t window, const char *result)
{
    const char *log = std::getenv("KESTROVA_E2E_FOCUS_LOG");
    if (FILE *file = log ? std::fopen(log, "a") : nullptr) {
        std::fprintf(file, "%u %s\n", window, result);
        std::fclose(file);
    }
}

double now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

} // namespace

int main()
{
    if (const char *gate = std::getenv("KESTROVA_E2E_PROBE_GATE")) {
        while (::access(gate, F_OK) != 0)
            poll(nullptr, 0, 20);
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "focus_probe: cannot connect to the X server\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_FOCUS_CHANGE |
                                                        XCB_EVENT_MASK_KEY_PRESS |
                                                        XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // Away from Kestrova's windows, so that the next click on the toolbar reaches it.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 60, 700, 240, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "Focus probe";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    const char windowClass[] = "focus_probe\0Focus_probe";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof windowClass, windowClass);
    const uint32_t place[18] = {1 | 2, 60, 700, 240, 120}; // WM_NORMAL_HINTS: USPosition, USSize
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, place);
    const uint32_t hints[9] = {1, 1}; // WM_HINTS: InputHint, takes the keyboard
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, 9, hints);
    const xcb_atom_t protocols = xcbAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = xcbAtom(connection, "WM_DELETE_WINDOW");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1,
                        &deleteWindow);
    setCardinal(connection, window, "_NET_WM_PID", uint32_t(::getpid()));
    // As a toolkit does with the id a launcher gives it: "..._TIME<click time>".
    if (const char *id = std::getenv("DESKTOP_STARTUP_ID")) {
        if (const char *time = std::strstr(id, "_TIME"))
            setCardinal(connection, window, "_NET_WM_USER_TIME",
                        uint32_t(std::strtoul(time + 5, nullptr, 10)));
    }
    xcb_map_window(connection, window);
    xcb_flush(connection);

    const char *wait = std::getenv("KESTROVA_E2E_FOCUS_WAIT");
    const double deadline = now() + (wait ? std::atof(wait) : 10);
    bool reported = false;
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_FOCUS_IN && !reported) {
                const auto *focus = reinterpret_cast<xcb_focus_in_event_t *>(event);
                if (focus->detail != XCB_NOTIFY_DETAIL_POINTER) {
                    report(window, "focused");
                    reported = true;
                }
            } else if (type == XCB_KEY_PRESS) {
                setCardinal(connection, window, "_NET_WM_USER_TIME",
                            reinterpret_cast<xcb_key_press_event_t *>(event)->time);
                xcb_flush(connection);
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                    std::free(event);
                    xcb_disconnect(connection);
                    return 0;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            return 1;
        if (!reported && now() > deadline) {
            report(window, "not focused");
            reported = true;
        }
        poll(&descriptor, 1, 100);
    }
}

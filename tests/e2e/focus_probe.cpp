// SPDX-License-Identifier: MIT
// A started program as the desktop's own programs are: it maps a normal window that names its
// process, sets its user time on each key press, as toolkits do (and from a startup notification
// id, if it is given one), and appends "focused" or "not focused" with its window to
// $KESTROVA_E2E_FOCUS_LOG once the window manager has given it the keyboard focus, or
// $KESTROVA_E2E_FOCUS_WAIT seconds (10) have passed since it mapped the window. It then runs until
// it is closed or killed. Given $KESTROVA_E2E_PROBE_GATE, it starts as slowly as the test wants:
// it makes its window only once the file that names exists.
// $KESTROVA_E2E_PROBE_AS makes it one of the other kinds of program a launcher meets, each a word
// of the list: "class=NAME" names its window's class after NAME; "nopid" leaves out the window's
// process (older X programs); "leader" puts the startup id on a client leader window instead of
// the window (GTK, Qt); "remove" ends the start itself after its map (GTK, Qt); "notime" takes no
// user time from the id (Qt, SDL).
#include "XcbAtom.h"

#include <xcb/xcb.h>

#include <algorithm>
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

bool is(const char *kind)
{
    const char *as = std::getenv("KESTROVA_E2E_PROBE_AS");
    const std::size_t length = std::strlen(kind);
    for (const char *word = as; word && *word; word += std::strcspn(word, " ")) {
        word += std::strspn(word, " ");
        if (std::strncmp(word, kind, length) == 0 && (word[length] == ' ' || word[length] == 0))
            return true;
    }
    return false;
}

const char *classAs()
{
    const char *as = std::getenv("KESTROVA_E2E_PROBE_AS");
    const char *found = as ? std::strstr(as, "class=") : nullptr;
    return found ? found + 6 : nullptr;
}

// A message to the root window, in the pieces of 20 bytes startup notification uses.
void sendStartupMessage(xcb_connection_t *connection, xcb_window_t root, xcb_window_t from,
                        const char *text)
{
    const xcb_atom_t begin = xcbAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = xcbAtom(connection, "_NET_STARTUP_INFO");
    const std::size_t size = std::strlen(text) + 1;
    for (std::size_t at = 0; at < size; at += 20) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = from;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, text + at, size - at < 20 ? size - at : 20);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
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
    char windowClass[256] = "focus_probe\0Focus_probe";
    std::size_t classSize = sizeof "focus_probe\0Focus_probe";
    if (const char *name = classAs()) {
        const std::size_t length = std::min(std::strcspn(name, " "), std::size_t(120));
        std::memcpy(windowClass, name, length);
        windowClass[length] = 0;
        std::memcpy(windowClass + length + 1, name, length);
        windowClass[2 * length + 1] = 0;
        classSize = 2 * length + 2;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(classSize), windowClass);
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
    if (!is("nopid"))
        setCardinal(connection, window, "_NET_WM_PID", uint32_t(::getpid()));
    const char *id = std::getenv("DESKTOP_STARTUP_ID");
    // As a toolkit does with the id a launcher gives it: "..._TIME<click time>".
    if (const char *time = id && !is("notime") ? std::strstr(id, "_TIME") : nullptr)
        setCardinal(connection, window, "_NET_WM_USER_TIME",
                    uint32_t(std::strtoul(time + 5, nullptr, 10)));
    xcb_window_t leader = window;
    if (is("leader")) {
        leader = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, leader, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t clientLeader = xcbAtom(connection, "WM_CLIENT_LEADER");
        for (const xcb_window_t of : {window, leader})
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, of, clientLeader,
                                XCB_ATOM_WINDOW, 32, 1, &leader);
        if (id)
            xcb_change_property(
                connection, XCB_PROP_MODE_REPLACE, leader, xcbAtom(connection, "_NET_STARTUP_ID"),
                xcbAtom(connection, "UTF8_STRING"), 8, uint32_t(std::strlen(id)), id);
    }
    xcb_map_window(connection, window);
    if (id && is("remove")) {
        char message[512];
        std::snprintf(message, sizeof message, "remove: ID=%s", id);
        sendStartupMessage(connection, screen->root, leader, message);
    }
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

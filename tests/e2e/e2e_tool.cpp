// SPDX-License-Identifier: MIT
// What the end-to-end tests cannot do with the X utilities, or only with one run a tree level:
// ask a window to close the way a close box does, find the window manager's frame around a
// window, tell which top-level window is under the pointer, read the startup notification
// messages sent to the root window, tell which cursor the pointer shows, and give a picture as Qt
// scales it, as raw pixels to compare a screenshot with.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include "XcbAtom.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <unistd.h>

namespace {

xcb_connection_t *connectToServer()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "e2e_tool: cannot connect to the X server\n");
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

// WM_DELETE_WINDOW, as a window manager sends it when its close box is pressed. With "--wm"
// the request goes to the window manager (_NET_CLOSE_WINDOW), which then closes the window.
int closeWindow(xcb_window_t window, bool throughWindowManager)
{
    xcb_connection_t *connection = connectToServer();
    if (!connection)
        return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    if (throughWindowManager) {
        event.window = window;
        event.type = xcbAtom(connection, "_NET_CLOSE_WINDOW");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = 2; // source: a pager, i.e. the user's direct action
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    } else {
        event.window = window;
        event.type = xcbAtom(connection, "WM_PROTOCOLS");
        event.data.data32[0] = xcbAtom(connection, "WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
    }
    // A round trip: the server has handled the event before this program ends.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    const bool ok = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return ok ? 0 : 1;
}

// The window's top-level ancestor, the window manager's frame, on standard output; nothing for a
// window that is a child of the root itself.
int frame(xcb_window_t window)
{
    xcb_connection_t *connection = connectToServer();
    if (!connection)
        return 2;
    xcb_window_t frame = XCB_WINDOW_NONE;
    for (;;) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree) {
            std::fprintf(stderr, "e2e_tool: no window 0x%x\n", unsigned(window));
            xcb_disconnect(connection);
            return 1;
        }
        const bool topLevel = tree->parent == tree->root;
        window = tree->parent;
        std::free(tree);
        if (topLevel)
            break;
        frame = window;
    }
    if (frame != XCB_WINDOW_NONE)
        std::printf("%u\n", unsigned(frame));
    xcb_disconnect(connection);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The top-level window under the pointer (a frame, where the window manager makes them) on
// standard output; 0 for none.
int underPointer()
{
    xcb_connection_t *connection = connectToServer();
    if (!connection)
        return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_pointer_reply_t *pointer =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    const bool answered = pointer != nullptr;
    if (answered)
        std::printf("%u\n", unsigned(pointer->child));
    std::free(pointer);
    xcb_disconnect(connection);
    return answered && std::fflush(stdout) == 0 ? 0 : 1;
}

// Startup notification messages, as a window manager reads them: client messages to the root
// window, sent with PropertyChangeMask, a message's first 20 bytes in _NET_STARTUP_INFO_BEGIN and
// the rest in _NET_STARTUP_INFO, up to a NUL byte; each sender's own. Each complete message goes
// to standard output as one line, after its sender's window and a blank, at once, until the
// program is killed. Once it listens, it writes a line to descriptor readyFd and closes it.
int startupMessages(int readyFd)
{
    xcb_connection_t *connection = connectToServer();
    if (!connection)
        return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t begin = xcbAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = xcbAtom(connection, "_NET_STARTUP_INFO");
    // Others' selections on the root window stay: each client has its own event mask.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (xcb_connection_has_error(connection) || ::write(readyFd, "listening\n", 10) != 10)
        return 1;
    ::close(readyFd);

    std::map<xcb_window_t, std::string> unfinished; // by sender
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->format == 8 &&
            (message->type == begin || message->type == more)) {
            if (message->type == begin)
                unfinished[message->window].clear();
            const auto sender = unfinished.find(message->window);
            if (sender != unfinished.end()) { // a continuation without its beginning is dropped
                const char *bytes = reinterpret_cast<const char *>(message->data.data8);
                const std::size_t length = strnlen(bytes, sizeof message->data.data8);
                sender->second.append(bytes, length);
                if (length < sizeof message->data.data8) {
                    std::printf("0x%x %s\n", unsigned(sender->first), sender->second.c_str());
                    std::fflush(stdout);
                    unfinished.erase(sender);
                }
            }
        }
        std::free(event);
    }
    return 1; // the server is gone
}

// The cursor the pointer shows now, wherever it is, on standard output: its name (or "-" for a
// nameless one), its size and a hash of its pixels. The same cursor always gives the same line.
int cursor()
{
    xcb_connection_t *connection = connectToServer();
    if (!connection)
        return 2;
    // The extension answers nothing else before its version is asked.
    std::free(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, 0), nullptr));
    xcb_xfixes_get_cursor_image_and_name_reply_t *shown =
        xcb_xfixes_get_cursor_image_and_name_reply(
            connection, xcb_xfixes_get_cursor_image_and_name(connection), nullptr);
    if (!shown) {
        std::fprintf(stderr, "e2e_tool: the X server gives no cursor image\n");
        xcb_disconnect(connection);
        return 1;
    }
    const std::string name(xcb_xfixes_get_cursor_image_and_name_name(shown),
                           size_t(xcb_xfixes_get_cursor_image_and_name_name_length(shown)));
    const uint32_t *pixels = xcb_xfixes_get_cursor_image_and_name_cursor_image(shown);
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (int i = 0; i < xcb_xfixes_get_cursor_image_and_name_cursor_image_length(shown); ++i)
        hash = (hash ^ pixels[i]) * 1099511628211ull;
    std::printf("%s %ux%u+%u+%u %016llx\n", name.empty() ? "-" : name.c_str(),
                unsigned(shown->width), unsigned(shown->height), unsigned(shown->xhot),
                unsigned(shown->yhot), static_cast<unsigned long long>(hash));
    std::free(shown);
    xcb_disconnect(connection);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The picture scaled smoothly to width x height, as binary PPM on standard output.
int scaled(const char *file, int width, int height)
{
    QImageReader reader(QString::fromLocal8Bit(file));
    const QImage picture = reader.read();
    if (picture.isNull()) {
        std::fprintf(stderr, "e2e_tool: %s: %s\n", file, qPrintable(reader.errorString()));
        return 1;
    }
    const QImage rgb =
        picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888);
    std::printf("P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; ++y)
        std::fwrite(rgb.constScanLine(y), 3, size_t(width), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: e2e_tool close [--wm] WINDOW | frame WINDOW | under-pointer | cursor\n"
                 "       e2e_tool startup-messages READY_FD\n"
                 "       e2e_tool scaled PICTURE WIDTH HEIGHT\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "close") == 0) {
        const bool wm = argc == 4 && std::strcmp(argv[2], "--wm") == 0;
        return closeWindow(xcb_window_t(std::strtoul(argv[argc - 1], nullptr, 0)), wm);
    }
    if (argc == 3 && std::strcmp(argv[1], "frame") == 0)
        return frame(xcb_window_t(std::strtoul(argv[2], nullptr, 0)));
    if (argc == 2 && std::strcmp(argv[1], "under-pointer") == 0)
        return underPointer();
    if (argc == 2 && std::strcmp(argv[1], "cursor") == 0)
        return cursor();
    if (argc == 3 && std::strcmp(argv[1], "startup-messages") == 0)
        return startupMessages(std::atoi(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "scaled") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return scaled(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    return usage();
}

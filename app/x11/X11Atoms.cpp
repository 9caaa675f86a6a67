// SPDX-License-Identifier: MIT
#include "app/x11/X11Atoms.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Fills the atoms from a table that pairs each member with its X name. intern() walks the table
// twice, sending a request for each entry and then reading the replies, so cookie i belongs to
// entry i. A new atom needs an entry here as well as a member, or it stays XCB_ATOM_NONE.
constexpr std::pair<xcb_atom_t X11Atoms::*, const char *> names[] = {
    {&X11Atoms::startupInfoBegin, "_NET_STARTUP_INFO_BEGIN"},
    {&X11Atoms::startupInfo, "_NET_STARTUP_INFO"},
    {&X11Atoms::clientList, "_NET_CLIENT_LIST"},
    {&X11Atoms::wmPid, "_NET_WM_PID"},
    {&X11Atoms::startupId, "_NET_STARTUP_ID"},
    {&X11Atoms::clientLeader, "WM_CLIENT_LEADER"},
    {&X11Atoms::wmState, "_NET_WM_STATE"},
    {&X11Atoms::wmStateSkipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
    {&X11Atoms::utf8String, "UTF8_STRING"},
    {&X11Atoms::clock, "_KESTROVA_CLOCK"},
};

} // namespace

X11Atoms X11Atoms::intern(xcb_connection_t *connection)
{
    // Every request goes out before the first reply is read.
    std::array<xcb_intern_atom_cookie_t, std::size(names)> cookies{};
    // The 0 is only_if_exists: the server creates a name it does not know yet.
    for (std::size_t i = 0; i < cookies.size(); ++i)
        cookies[i] = xcb_intern_atom(
            connection, 0, static_cast<uint16_t>(std::strlen(names[i].second)), names[i].second);
    X11Atoms atoms;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        // A failed request gives a null reply, which free() below accepts.
        atoms.*names[i].first = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    return atoms;
}

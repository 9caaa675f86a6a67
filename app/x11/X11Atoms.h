// SPDX-License-Identifier: MIT
#pragma once

#include <xcb/xcb.h>

// The X atoms Kestrova uses, by name, looked up in one round trip. An atom the server cannot
// give is XCB_ATOM_NONE.
struct X11Atoms
{
    xcb_atom_t startupInfoBegin = XCB_ATOM_NONE;   // _NET_STARTUP_INFO_BEGIN
    xcb_atom_t startupInfo = XCB_ATOM_NONE;        // _NET_STARTUP_INFO
    xcb_atom_t clientList = XCB_ATOM_NONE;         // _NET_CLIENT_LIST
    xcb_atom_t wmPid = XCB_ATOM_NONE;              // _NET_WM_PID
    xcb_atom_t startupId = XCB_ATOM_NONE;          // _NET_STARTUP_ID
    xcb_atom_t clientLeader = XCB_ATOM_NONE;       // WM_CLIENT_LEADER
    xcb_atom_t wmState = XCB_ATOM_NONE;            // _NET_WM_STATE
    xcb_atom_t wmStateSkipTaskbar = XCB_ATOM_NONE; // _NET_WM_STATE_SKIP_TASKBAR
    xcb_atom_t utf8String = XCB_ATOM_NONE;         // UTF8_STRING
    xcb_atom_t clock = XCB_ATOM_NONE;              // _KESTROVA_CLOCK, see X11Connection

    static X11Atoms intern(xcb_connection_t *connection);
};

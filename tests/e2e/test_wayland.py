# SPDX-License-Identifier: MIT
"""Kestrova in a Wayland session (GNOME's compositor, headless, with XWayland): through XWayland
while an X server is reachable, so its windows keep their places, frames and hints; natively on
Wayland without one, or when the user chose a platform."""

import os
import re
import unittest

from drop_checks import DropChecks
from entry_checks import EntryChecks
from kestrova_e2e import (CANNOT_READ, FIXED, SETTINGS_AREAS, SIZABLE, TOOLBAR_AREA, Kestrova,
                          WaylandSession, recorder, wait_for)
from startup_checks import StartupChecks


def setUpModule():
    global session
    session = WaylandSession()


def tearDownModule():
    session.stop()


class ThroughXWayland(unittest.TestCase):
    def setUp(self):
        self.kestrova = Kestrova(session)
        self.addCleanup(self.kestrova.stop)

    def test_places_frames_and_hints(self):
        k = self.kestrova
        # The one move allowed: mutter keeps a window's title bar on the screen.
        wait_for(lambda: session.frame_extents(k.toolbar) != (0, 0, 0, 0), "the toolbar's frame")
        top = session.frame_extents(k.toolbar)[2]
        x, y, width, height = TOOLBAR_AREA
        rows = [("toolbar", (x, max(y, top), width, height), FIXED, True)] + [
            (slot, SETTINGS_AREAS[slot], SIZABLE if slot == 6 else FIXED, slot != 6)
            for slot in (1, 6)]
        for which, area, frame, skip_taskbar in rows:
            with self.subTest(window=which):
                window = k.toolbar if which == "toolbar" else k.open_settings(which)
                self.assertEqual(session.geometry(window), (area, "IsViewable"))
                actions = wait_for(lambda: session.allowed_actions(window), "allowed actions")
                self.assertLessEqual(frame["allowed"], actions)
                self.assertFalse(frame["refused"] & actions, f"{which} allows {actions}")
                properties = session.properties(window)
                self.assertEqual("_NET_WM_STATE_SKIP_TASKBAR" in properties, skip_taskbar)
                if which != 6:
                    self.assertIn("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY",
                                  properties)
                if which != "toolbar":
                    k.confirm(which)
        self.assertEqual(k.stderr(), "")

    def test_keyboard_alone(self):
        self.kestrova.check_keyboard_alone(self, close_key=False)

    def test_started_program_chooses_its_own_platform(self):
        k = self.kestrova
        program = recorder(os.path.join(session.root, "emulator"))
        k.set_up(1, program, "vgs")
        k.click_picture(1)
        wait_for(lambda: k.started(), "the program to start")
        started = k.started_environment()
        self.assertNotIn("QT_QPA_PLATFORM", started)
        expected = session.env()
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"):
            self.assertEqual(started.get(name), expected[name], name)
        self.assertEqual(k.stderr(), "")


class StartsThroughXWayland(StartupChecks, EntryChecks, DropChecks, unittest.TestCase):
    # mutter weighs the window's user time, the id's time, against the focused window's.
    slow_window_takes_focus = False
    # mutter draws the pointer over the desktop itself and moves it from its own input devices,
    # not from XWayland's test input: the test can neither place it there nor read it. Over
    # Kestrova's toolbar XWayland's pointer shows Kestrova's busy cursor, which the test reads.
    busy_pointer_over_desktop = CANNOT_READ
    class_window_takes_focus = False
    unclassed_window_takes_focus = True

    def setUp(self):
        self.display = session
        super().setUp()

    def check_desktop_saw(self, start):
        # mutter's own log (MUTTER_DEBUG=startup) in the words of mutter 43 and on, whether it
        # reads the messages through libstartup-notification or itself.
        began = re.compile(rf"STARTUP: Received startup initiated for {re.escape(start)} wmclass ")
        ended = re.compile(rf"STARTUP: Received startup completed for {re.escape(start)}$", re.M)

        def seen():
            with open(session.log, errors="replace") as f:
                log = f.read()
            return (found := began.search(log)) and ended.search(log, found.end())
        wait_for(seen, "mutter's log to show the start's beginning, then its end")


# Lines of a client's Wayland protocol trace (WAYLAND_DEBUG=client). libwayland 1.23 writes an
# object as "wl_surface#27" where earlier releases write "wl_surface@27", and names the event
# queue in braces after the time.
OBJECT = r"[@#]\d+"
XDG_SURFACE = re.compile(rf"get_xdg_surface\(new id (xdg_surface{OBJECT}), (wl_surface{OBJECT})\)")
TOPLEVEL = re.compile(rf"(xdg_surface{OBJECT})\.get_toplevel\(new id (xdg_toplevel{OBJECT})\)")
TITLE = re.compile(rf'(xdg_toplevel{OBJECT})\.set_title\("(.*)"\)')
ON_OUTPUT = re.compile(
    rf"\]\s+(?:\{{[^}}]*\}}\s+)?(wl_surface{OBJECT})\.enter\(wl_output{OBJECT}\)")


# Qt's own, as it ends: the compositor's leave for a text field's surface can come after Qt has
# destroyed that surface.
QT_TEARDOWN_NOISE = re.compile(r"^qt\.qpa\.wayland\.textinput: .*Got leave event for surface 0x0 ")


def shown_natively(trace, title):
    """Whether the trace shows a toplevel window with this title whose surface the compositor
    put on an output."""
    surfaces, toplevels, titled, entered = {}, {}, set(), set()
    for line in trace.splitlines():
        if found := XDG_SURFACE.search(line):
            surfaces[found[1]] = found[2]
        elif found := TOPLEVEL.search(line):
            toplevels[found[2]] = surfaces.get(found[1])
        elif (found := TITLE.search(line)) and found[2] == title:
            titled.add(toplevels.get(found[1]))
        elif found := ON_OUTPUT.search(line):
            entered.add(found[1])
    return bool(titled & entered)


class NativeWayland(unittest.TestCase):
    def test_without_x_server_or_by_the_users_choice(self):
        gone = ":65000"  # no X server listens there
        rows = [  # case, environment
            ("no DISPLAY", {"DISPLAY": None}),
            # Kestrova asks its X server first: Qt's failed try would print misleading hints.
            ("X server gone", {"DISPLAY": gone}),
            ("user's QT_QPA_PLATFORM", {"QT_QPA_PLATFORM": "wayland"}),
        ]
        for case, env in rows:
            with self.subTest(case=case):
                k = Kestrova(session, on_x11=False, WAYLAND_DEBUG="client", **env)
                self.addCleanup(k.stop)
                wait_for(lambda: shown_natively(k.stderr(), "Kestrova")
                         or k.process.poll() is not None, "the toolbar to show as a Wayland window")
                self.assertIsNone(k.process.poll(), f"Kestrova ended:\n{k.stderr()[-2000:]}")
                self.assertEqual(session.visible_windows(k.process.pid, ".*"), [])
                # The compositor finds Kestrova's desktop entry, and its icon, by the app id.
                self.assertIn('.set_app_id("org.kestrova.Kestrova")', k.stderr())
                k.process.terminate()
                self.assertEqual(k.process.wait(timeout=15), 0,
                                 f"Kestrova's end was no clean one:\n{k.stderr()[-3000:]}")
                told = [line for line in k.stderr().splitlines()
                        if not line.startswith("[") and not QT_TEARDOWN_NOISE.search(line)]
                self.assertEqual(told, [])


if __name__ == "__main__":
    unittest.main()

# SPDX-License-Identifier: MIT
"""Kestrova in a Wayland session (GNOME's compositor, headless, with XWayland): through XWayland
while an X server is reachable, so its windows keep their places, frames and hints; natively on
Wayland without one, or when the user chose a platform."""

import os
import re
import unittest

from drop_checks import DropChecks
from entry_checks import EntryChecks
from kestrova_e2e import CANNOT_READ, Kestrova, WaylandSession, recorder, wait_for
from startup_checks import StartupChecks
from wayland_checks import NativeStartChecks, XWaylandChecks, shown_natively


def setUpModule():
    global session
    session = WaylandSession()


def tearDownModule():
    session.stop()


class ThroughXWayland(XWaylandChecks, unittest.TestCase):
    def setUp(self):
        self.display = session
        super().setUp()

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


# Qt's own, as it ends: the compositor's leave for a text field's surface can come after Qt has
# destroyed that surface.
QT_TEARDOWN_NOISE = re.compile(r"^qt\.qpa\.wayland\.textinput: .*Got leave event for surface 0x0 ")


class NativeStarts(NativeStartChecks, unittest.TestCase):
    # mutter ends a start it has not tied to a window after 15 s, as its check each second
    # finds it (16.1 s after the click seen in the sanitizer build): well before Kestrova's 30.
    withheld_id_ended_within = 20
    # mutter 47 and later hold an activation until its window maps, and drop it when the window
    # goes first. SDL 2.32's renderer makes a window made without OpenGL anew, after SDL has used
    # the id on the first one, so that start too ends at mutter's 15 s (mutter 43 ended it at the
    # request itself; SDL 2.26 made every window an OpenGL one).
    unshown_activation_withholds = True

    def setUp(self):
        self.display = session
        super().setUp()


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

# SPDX-License-Identifier: MIT
"""Kestrova in KDE Plasma's Wayland session (kwin_wayland on a virtual screen, with XWayland):
its windows through XWayland, a program's start as the desktop sees it, the start of a program
whose window is a native Wayland one, which only KWin sees, and the KWin script through which
Kestrova hears of such windows, which must not outlive Kestrova."""

import os
import signal
import subprocess
import time
import unittest

from kestrova_e2e import (CANNOT_READ, FOCUS_PROBE, TIMEOUT, Kestrova, KWinWaylandSession,
                          marked_processes, wait_for, write_program)
from startup_checks import StartupChecks, probe_program
from wayland_checks import NativeStartChecks, XWaylandChecks


def setUpModule():
    global session
    session = KWinWaylandSession()


def tearDownModule():
    session.stop()


class OnSession:
    def setUp(self):
        self.display = session
        super().setUp()


class ThroughXWayland(OnSession, XWaylandChecks, unittest.TestCase):
    pass


class Starts(OnSession, StartupChecks, unittest.TestCase):
    # kwin's focus stealing prevention (level low, its default) weighs the window's user time.
    slow_window_takes_focus = False
    # kwin draws the pointer over the desktop itself and moves it from its own input devices,
    # not from XWayland's test input: the test can neither place it there nor read it.
    busy_pointer_over_desktop = CANNOT_READ
    # Unlike kwin_x11, it gives a late window without user time the focus though its class is
    # the start's: kwin_wayland ties no XWayland window to an X start by its class.
    class_window_takes_focus = True
    unclassed_window_takes_focus = True


class NativeStarts(OnSession, NativeStartChecks, unittest.TestCase):
    pass


def bus_call(destination, path, method, *arguments):
    """Calls a method on the session's bus through dbus-send; gives the reply's values, as words."""
    done = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                           f"--dest={destination}", path, method, *arguments],
                          env=session.env(), capture_output=True, text=True, timeout=TIMEOUT)
    if done.returncode != 0:
        raise AssertionError(f"{method} failed: {done.stderr.strip()}")
    return [word for word in done.stdout.split() if word not in ("array", "[", "]")]


def bus_names_of(pid):
    """The unique names on the session bus of the connections that process pid holds."""
    names = []
    for name in bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.ListNames"):
        if name.startswith(":"):
            try:
                owner = bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                 f"string:{name}")
            except AssertionError:  # gone meanwhile
                continue
            if owner == ["uint32", str(pid)]:
                names.append(name)
    return names


def plugin_of(name):
    """The name of the KWin script that Kestrova's connection of that unique name loads."""
    return "kestrova-first-window-" + name[1:].replace(".", "_")


def script_loaded(plugin):
    return bus_call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded",
                    f"string:{plugin}") == ["boolean", "true"]


class Script(unittest.TestCase):
    def kestrova_watching(self, program):
        """A Kestrova that has started program from slot 1, and the unique bus name of its
        connection whose KWin script runs: it loads it at its first start."""
        k = Kestrova(session)
        self.addCleanup(k.stop)
        k.set_up(1, program, "vgs")
        k.click_picture(1)
        # Qt may hold a connection of its own beside Kestrova's.
        name = wait_for(lambda: next(
            (n for n in bus_names_of(k.process.pid) if script_loaded(plugin_of(n))), None),
            "KWin to run Kestrova's script")
        return k, name

    def test_script_ends_with_kestrova(self):
        """However Kestrova ends, KWin holds no script of its after: at once where Kestrova
        could unload it, and at the next new window after a SIGKILL."""
        program = os.path.join(session.root, "quick-emulator")
        write_program(program, "exit 0\n")
        ways = [("its toolbar closed", None), ("SIGTERM", signal.SIGTERM),
                ("SIGINT", signal.SIGINT), ("SIGHUP", signal.SIGHUP),
                ("SIGKILL", signal.SIGKILL)]
        for way, sent in ways:
            with self.subTest(ended_by=way):
                k, name = self.kestrova_watching(program)
                plugin = plugin_of(name)
                if sent is None:
                    session.close(k.toolbar)
                else:
                    k.process.send_signal(sent)
                k.process.wait(timeout=TIMEOUT)
                if sent == signal.SIGKILL:
                    self.assertTrue(script_loaded(plugin), "nothing was left to unload")
                    probe = subprocess.Popen([FOCUS_PROBE], env=session.env(),
                                             stdin=subprocess.DEVNULL, start_new_session=True)
                    self.addCleanup(probe.wait)
                    self.addCleanup(probe.kill)
                    wait_for(lambda: session.visible_windows(probe.pid, "Focus probe"),
                             "a new window")
                    wait_for(lambda: not script_loaded(plugin),
                             "the script to unload itself at the next new window", timeout=5)
                else:
                    self.assertFalse(script_loaded(plugin),
                                     f"KWin still runs {plugin} after Kestrova's end by {way}")
                self.assertEqual(k.stderr(), "")

    def test_forged_window_ends_no_start(self):
        """A client other than KWin that tells Kestrova of a window of the start's process, as
        the script does, does not end the start; the program's own window does."""
        messages = session.startup_messages()
        gate = os.path.join(session.root, "forged-gate")
        program = probe_program(session.root, "forged-emulator", "class=forged-emulator",
                                gate=gate)
        k, name = self.kestrova_watching(program)
        started = wait_for(lambda: [p for p in marked_processes(k.mark) if p != k.process.pid],
                           "the program to start")[0]

        def removes():
            return [line for _, line in messages() if line.startswith("remove:")]
        subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={name}",
                        "/org/kestrova/FirstWindowWatch",
                        "org.kestrova.FirstWindowWatch.WindowAdded", f"int32:{started}",
                        "string:forged-emulator", "string:forged-emulator", "string:"],
                       env=session.env(), capture_output=True, timeout=TIMEOUT)
        # A remove the call brought about would follow its answer within a moment.
        time.sleep(1)
        self.assertEqual(removes(), [], "a forged window ended the start")
        with open(gate, "w"):
            pass
        wait_for(removes, "the program's own window to end the start")
        self.assertEqual(k.stderr(), "")


if __name__ == "__main__":
    unittest.main()

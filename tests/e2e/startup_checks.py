# SPDX-License-Identifier: MIT
"""A program's start as the desktop sees it, checked under each window manager (test_startup.py)
and under mutter (test_wayland.py): the startup notification messages Kestrova sends to the root
window, the id the program gets, the slot's feedback until the program's window shows, where the
focus goes when a slow program's window comes up after the user went on typing elsewhere, and the
message when a program fails before it shows a window."""

import os
import shlex
import subprocess
import time

from kestrova_e2e import (CANNOT_READ, FOCUS_PROBE, PICTURES, TOOLBAR_TITLE, Kestrova,
                          picture_table, slot_picture_at, startup_message, wait_for,
                          write_program)
# Typed into the settings window: quotes and a backslash, which the messages must quote.
NAME = 'slow "psx" \\ emu'
# How long the slow program waits for the focus after its window shows before it says it did not
# get it: a window manager that gives the focus does so as it maps the window.
FOCUS_WAIT = 3


def slow_program(folder, gate):
    """A program that records its environment, then starts a focus probe whose window shows only
    once the file gate exists: the window is its child's, as with a wrapper script."""
    path = os.path.join(folder, "slow-emulator")
    # Written whole, then renamed: the test reads the file as soon as it is there.
    write_program(path, '/usr/bin/env -0 >"$KESTROVA_E2E_LOG.env.new"\n'
                        'mv "$KESTROVA_E2E_LOG.env.new" "$KESTROVA_E2E_LOG.env"\n'
                        f"KESTROVA_E2E_PROBE_GATE={shlex.quote(gate)} "
                        f"KESTROVA_E2E_FOCUS_WAIT={FOCUS_WAIT} {shlex.quote(FOCUS_PROBE)}\n")
    return path


def probe_program(folder, name, kinds, gate=None, sandboxed=False):
    """A program of that file name whose window is a focus probe's of those kinds
    (KESTROVA_E2E_PROBE_AS, focus_probe.cpp); sandboxed, in a PID namespace of its own, as
    Flatpak starts programs with bubblewrap. With a gate, the window shows once that file exists."""
    path = os.path.join(folder, name)
    sandbox = "bwrap --dev-bind / / --unshare-pid --die-with-parent " if sandboxed else ""
    gated = f"KESTROVA_E2E_PROBE_GATE={shlex.quote(gate)} " if gate else ""
    write_program(path, f"{gated}KESTROVA_E2E_PROBE_AS={shlex.quote(kinds)} "
                        f"KESTROVA_E2E_FOCUS_WAIT={FOCUS_WAIT} "
                        f"exec {sandbox}{shlex.quote(FOCUS_PROBE)}\n")
    return path


def washed(image, colour, opacity):
    """The image under a wash of colour."""
    return type(image)(image.width, image.height,
                       [bytes(round(value + (colour[i % 3] - value) * opacity)
                              for i, value in enumerate(row)) for row in image.rows])


def wash_opacity(image, shown, colour):
    """The opacity of the wash of colour over image that comes closest to shown."""
    pairs = [(colour[i % 3] - a, b - a) for before, after in zip(image.rows, shown.rows)
             for i, (a, b) in enumerate(zip(before, after))]
    return sum(d * e for d, e in pairs) / max(1, sum(d * d for d, _ in pairs))


class StartWatching:
    """Mixed into a test class whose display is self.display: each test gets its Kestrova
    (self.kestrova) and hears the startup notification messages sent from then on."""

    def setUp(self):
        self.kestrova = Kestrova(self.display)
        self.addCleanup(self.kestrova.stop)
        self.messages = self.display.startup_messages()

    def kestrovas_messages(self):
        """The startup notification messages sent so far, as (kind, fields), from the window that
        sent Kestrova's first one; other clients' are left out (mutter 43 repeats a remove)."""
        heard = self.messages()
        ours = [sender for sender, line in heard if 'LAUNCHED_BY="Kestrova"' in line][:1]
        return [startup_message(line) for sender, line in heard if [sender] == ours]


class StartupChecks(StartWatching):
    """Mixed into one test class per window manager (or compositor), whose display is
    self.display. Each class says, and why: whether the window of a program started from a slot
    takes the focus from the window the user typed into after the click
    (slow_window_takes_focus), and whether the window manager shows a busy pointer over the
    desktop while a start is under way (busy_pointer_over_desktop; CANNOT_READ where the test
    can neither move the pointer there nor read it); and whether a window that takes no user time
    from its start's id, as Qt's and SDL's do not, takes the focus so when its class is the one the
    start announced (class_window_takes_focus), and when it is another
    (unclassed_window_takes_focus)."""

    def user_window(self):
        """A window of the user's other program, which says when it gets the focus."""
        log = os.path.join(self.display.root, "user-focus")
        user = subprocess.Popen([FOCUS_PROBE], env=self.display.env(KESTROVA_E2E_FOCUS_LOG=log),
                                stdin=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(user.wait)
        self.addCleanup(user.kill)
        return wait_for(lambda: self.display.visible_windows(user.pid, "Focus probe"),
                        "the user's other window")[0]

    def check_desktop_saw(self, start):
        """What the desktop itself tells of the start: the window managers here tell nothing."""

    def test_slow_start(self):
        display, k = self.display, self.kestrova
        gate = os.path.join(k.folder, "gate")
        program = slow_program(display.root, gate)
        k.set_up(1, program, NAME)
        generic = picture_table.read()[1]
        wait_for(lambda: k.picture_distances(1, [os.path.join(PICTURES, generic)])[generic] < 4,
                 "slot 1 to show its picture")
        idle = k.slot_shown(1)
        # The user works in another window, then clicks the slot.
        user = self.user_window()
        display.go_to(user)
        display.assert_focused(self, user, "the user's other window")
        typed_before = display.type_in(user, "a")

        k.click_picture(1)
        new = wait_for(self.kestrovas_messages, "Kestrova's startup notification")
        self.assertEqual([kind for kind, _ in new], ["new"])
        fields = dict(new[0][1])
        start = fields.pop("ID")
        self.assertRegex(start, rf"^kestrova-{k.process.pid}-1_TIME[0-9]+$")
        start_time = int(start.rsplit("_TIME", 1)[1])
        self.assertEqual(fields, {"NAME": NAME, "SCREEN": "0", "BIN": "slow-emulator",
                                  "WMCLASS": "slow-emulator",
                                  "DESCRIPTION": f"Starting {NAME} from slot 1 of Kestrova",
                                  "LAUNCHED_BY": "Kestrova"})
        wait_for(lambda: os.path.exists(k.log + ".env"), "the program to start")
        environment = k.started_environment()
        for name in ("DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"):
            self.assertEqual(environment.get(name), start, name)

        # While the program starts, its slot shows a frame of one colour, lined in black and
        # white, and a translucent wash of it over the picture; the program's window has not
        # shown, so the start goes on.
        shown = wait_for(lambda: (lambda s: s.distance(idle) > 5 and s)(k.slot_shown(1)),
                         "slot 1 to show that its program starts")
        width, height = idle.width, idle.height
        frame = ([shown.pixel(x, y) for x in (0, 1) for y in range(2, height - 2)]
                 + [shown.pixel(x, y) for y in (0, 1, height - 2, height - 1)
                    for x in range(2, width)])
        colour = frame[0]
        self.assertEqual(set(frame), {colour}, "slot 1's frame while it starts")
        lining = ([shown.pixel(2, y) for y in range(3, height - 3)]
                  + [shown.pixel(x, y) for y in (2, height - 3) for x in range(3, width)])
        self.assertLessEqual(set(lining), {(0, 0, 0), (255, 255, 255)}, "slot 1's lining")
        inside = (3, 3, width - 3, height - 6)
        before, after = idle.crop(*inside), shown.crop(*inside)
        opacity = wash_opacity(before, after, colour)
        self.assertTrue(0.1 < opacity < 0.9,
                        f"a wash of opacity {opacity:.2f} over slot 1 is no translucent one")
        self.assertLess(after.distance(washed(before, colour, opacity)), 1,
                        f"slot 1's picture is not washed with its frame's colour {colour}")
        self.assertEqual(len(self.kestrovas_messages()), 1, "the start ended before its window")

        # The user goes back to the other window before the program's window shows. The id's
        # time is the server's at the click: between the user's key presses there.
        display.go_to(user)
        display.assert_focused(self, user, "the user's other window again")
        typed_after = display.type_in(user, "typed on")
        self.assertTrue(typed_before < start_time < typed_after,
                        f"the id's time {start_time} is not between the key presses before and "
                        f"after the click, at {typed_before} and {typed_after}")
        with open(gate, "w"):
            pass
        wait_for(lambda: len(self.kestrovas_messages()) == 2, "Kestrova to end the start")
        self.assertEqual(self.kestrovas_messages()[1], ("remove", {"ID": start}))
        wait_for(lambda: k.slot_shown(1).distance(idle) < 1,
                 "slot 1 to show its picture alone again")
        window, focus = wait_for(k.focus_reports, "the program's window to show")[0]
        self.assertTrue(display.is_mapped(int(window)))
        if self.slow_window_takes_focus:
            self.assertEqual((focus, display.focused_window()), ("focused", int(window)))
        else:
            self.assertEqual((focus, display.focused_window()), ("not focused", user))
        self.check_desktop_saw(start)
        self.assertEqual(k.stderr(), "")

    def test_windows_that_name_no_process_of_the_start(self):
        """Programs whose window names neither their process nor, on itself, their start: each
        start ends at its window, long before Kestrova's 30 s."""
        display, k = self.display, self.kestrova
        programs = {
            # Flatpak's way: the process is one of its own PID namespace, and the toolkit puts
            # the id on its client leader window.
            4: probe_program(display.root, "sandboxed-emulator", "leader", sandboxed=True),
            # A toolkit that ends its start itself.
            5: probe_program(display.root, "toolkit-emulator", "nopid remove"),
            # An older X program: no process, no id, only its class.
            6: probe_program(display.root, "Old-X-Program", "nopid class=old-x-program"),
        }
        for slot, program in programs.items():
            k.set_up(slot, program, "vgs")
        for slot in programs:
            with self.subTest(slot=slot):
                k.click_picture(slot)
                starts = wait_for(lambda: [f["ID"] for kind, f in self.kestrovas_messages()
                                           if kind == "new"][slot - 4:],
                                  "Kestrova's startup notification")
                wait_for(lambda: ("remove", {"ID": starts[0]}) in self.kestrovas_messages(),
                         "the start to end at its window", timeout=10)
                window, _ = wait_for(lambda: k.focus_reports()[slot - 4:],
                                     "the program's window")[0]
                self.assertTrue(display.is_mapped(int(window)))
        self.assertEqual(k.stderr(), "")

    def test_late_window_without_user_time(self):
        """A slow program whose window takes no user time from the id, as Qt's and SDL's do not:
        whether it takes the focus from where the user went on typing, with the class the start
        announced and with another."""
        display, k = self.display, self.kestrova
        user = self.user_window()
        cases = [("classy-emulator", "classy-emulator", self.class_window_takes_focus),
                 ("unclassed-emulator", "focus_probe", self.unclassed_window_takes_focus)]
        for slot, (program, window_class, takes_focus) in enumerate(cases, start=1):
            with self.subTest(window_class=window_class):
                gate = os.path.join(k.folder, f"gate-{slot}")
                k.set_up(slot, probe_program(display.root, program,
                                             f"notime class={window_class}", gate=gate), "vgs")
                display.go_to(user)
                display.assert_focused(self, user, "the user's other window")
                k.click_picture(slot)
                new = wait_for(lambda: self.kestrovas_messages()[2 * slot - 2:],
                               "Kestrova's startup notification")
                self.assertEqual(new[0][1]["WMCLASS"], program)
                display.go_to(user)
                display.assert_focused(self, user, "the user's other window again")
                display.type_in(user, "typed on")
                # openbox weighs the user's typing only when it came in the last half second (a
                # second, in later releases) before the window maps: here it does not, so that
                # what decides is the same on a slow machine as on a fast one.
                time.sleep(1.5)
                with open(gate, "w"):
                    pass
                window, focus = wait_for(lambda: k.focus_reports()[slot - 1:],
                                         "the program's window to show")[0]
                wait_for(lambda: len(self.kestrovas_messages()) == 2 * slot,
                         "Kestrova to end the start")
                self.assertEqual((focus, display.focused_window()),
                                 ("focused", int(window)) if takes_focus
                                 else ("not focused", user))
                # It shows where the user's window is.
                display.close(int(window))
                wait_for(lambda: not display.is_mapped(int(window)), "the program's window to close")

    def test_program_ending_without_a_window(self):
        """A wrapper that hands over to another process and ends with status 0: the start ends
        with it, with no message. Until then the pointer over the toolbar is busy, and over the
        desktop too where the window manager shows starts: after Kestrova's remove, which alone
        ends this start, it is as it was."""
        display, k = self.display, self.kestrova
        gate = os.path.join(k.folder, "gate")
        program = os.path.join(display.root, "wrapper")
        write_program(program, f"while [ ! -e {shlex.quote(gate)} ]; do sleep 0.05; done\n")
        k.set_up(3, program, "vgs")
        reads_desktop = self.busy_pointer_over_desktop is not CANNOT_READ
        picture = slot_picture_at(3)
        if reads_desktop:
            desktop = display.pointer_over()
        toolbar = display.pointer_over(k.toolbar, *picture)
        idle = k.slot_shown(3)

        k.click_picture(3)
        wait_for(self.kestrovas_messages, "Kestrova's startup notification")
        wait_for(lambda: k.slot_shown(3).distance(idle) > 5, "slot 3 to show that it starts")
        self.assertNotEqual(display.pointer_over(k.toolbar, *picture), toolbar,
                            "the pointer over the toolbar is not busy")
        if reads_desktop:
            if self.busy_pointer_over_desktop:
                wait_for(lambda: display.pointer_over() != desktop,
                         "the window manager's busy pointer over the desktop")
            else:
                self.assertEqual(display.pointer_over(), desktop)
        self.assertEqual(len(self.kestrovas_messages()), 1, "the start ended before the program")

        with open(gate, "w"):
            pass
        wait_for(lambda: len(self.kestrovas_messages()) == 2, "Kestrova to end the start")
        self.assertEqual([kind for kind, _ in self.kestrovas_messages()], ["new", "remove"])
        # Well within the window managers' own time-outs for a start, 10 s and more.
        if reads_desktop:
            wait_for(lambda: display.pointer_over() == desktop,
                     "the pointer over the desktop to be as before the start", timeout=3)
        wait_for(lambda: display.pointer_over(k.toolbar, *picture) == toolbar,
                 "the pointer over the toolbar to be as before the start", timeout=3)
        wait_for(lambda: k.slot_shown(3).distance(idle) < 1,
                 "slot 3 to show its picture alone again")
        self.assertEqual(display.visible_windows(k.process.pid, TOOLBAR_TITLE), [k.toolbar])
        self.assertEqual(k.stderr(), "")

    def test_program_failing_before_its_window(self):
        display, k = self.display, self.kestrova
        program = os.path.join(display.root, "failing-emulator")
        write_program(program, "echo 'Usage: failing-emulator [OPTION]... [FILE]' >&2\nexit 3\n")
        k.set_up(2, program, "fpse")
        k.click_picture(2)
        box = k.message_box()
        display.assert_focused(self, box, "the message box")
        display.key("Return")
        wait_for(lambda: not display.is_mapped(box), "Return to close the message box")
        # The program's own words reach Kestrova's standard error as they come, and the message
        # says its details hold them.
        self.assertEqual(k.stderr(), "Usage: failing-emulator [OPTION]... [FILE]\n"
                                     f'kestrova: The program "{program}" of slot 2 exited with '
                                     "status 3 before it showed a window.\n"
                                     "Its last words on its error output are in the details.\n")
        wait_for(lambda: len(self.kestrovas_messages()) >= 2, "Kestrova to end the start")
        self.assertEqual([kind for kind, _ in self.kestrovas_messages()], ["new", "remove"])

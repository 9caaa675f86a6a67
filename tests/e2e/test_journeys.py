# SPDX-License-Identifier: MIT
"""A new user's journeys through Kestrova on a real X server, without a window manager."""

import os
import re
import signal
import unittest

from kestrova_e2e import (SETTINGS_AREAS, SLOTS, TOOLBAR_AREA, Display,
                          empty_slot_message, files_below, Kestrova, live_processes,
                          recorder, slot_picture_area, slot_settings_button_at, wait_for,
                          write_program)


def setUpModule():
    global display
    display = Display()


def tearDownModule():
    display.stop()


class Journeys(unittest.TestCase):
    expected_stderr = ""

    def setUp(self):
        self.programs = os.path.join(display.root, "my programs")
        os.makedirs(self.programs, exist_ok=True)
        self.kestrova = Kestrova(display)
        self.addCleanup(self.kestrova.stop)

    def tearDown(self):
        self.assertEqual(self.kestrova.stderr(), self.expected_stderr,
                         "Kestrova wrote to standard error what no test step provoked")
        self.assertEqual(os.listdir(display.home), [], "Kestrova wrote into the home folder")

    def test_toolbar_appears_with_six_empty_framed_slots(self):
        area, state = display.geometry(self.kestrova.toolbar)
        self.assertEqual((area, state), (TOOLBAR_AREA, "IsViewable"))
        properties = display.properties(self.kestrova.toolbar)
        for expected in ['_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY',
                         "_NET_WM_STATE_SKIP_TASKBAR",
                         "program specified minimum size: 121 by 241",
                         "program specified maximum size: 121 by 241",
                         "WM_DELETE_WINDOW", '_NET_WM_NAME(UTF8_STRING) = "Kestrova"']:
            self.assertIn(expected, properties)

        # Mapped comes before drawn: a window not yet drawn is all one colour.
        shot = wait_for(lambda: (lambda s: len(s.colours()) > 2 and s)(
            display.screenshot(self.kestrova.toolbar)), "the toolbar to be drawn")
        frame = shot.pixel(0, 0)
        for slot in SLOTS:
            top = 40 * (slot - 1)
            inside = shot.crop(*slot_picture_area(slot))
            self.assertEqual(len(inside.colours()), 1, f"slot {slot} is not empty")
            self.assertNotEqual(inside.pixel(0, 0), frame, f"slot {slot} has no visible frame")
            edges = ([shot.pixel(x, top) for x in range(0, 96)]
                     + [shot.pixel(x, top + 40) for x in range(0, 96)]
                     + [shot.pixel(0, y) for y in range(top, top + 41)]
                     + [shot.pixel(120, y) for y in range(top, top + 24)])
            self.assertEqual(set(edges), {frame}, f"slot {slot}'s frame is broken")
            button = shot.crop(97, top + 25, 23, 15)
            self.assertGreater(len(button.colours()), 2, f'slot {slot} shows no ">>" button')

    def test_choosing_programs_and_names_sets_pictures_and_starts_programs(self):
        k = self.kestrova
        rows = [  # slot, emulator name, picture it shows
            (1, "bleem!", "bleembut.bmp"),
            (2, "vgs", "vgamestation.gif"),
            (6, "pec", "pecbut.ico"),
            (5, "Bleem!", "toolbut.ico"),
        ]
        for slot, name, picture in rows:
            with self.subTest(slot=slot, name=name):
                settings = k.open_settings(slot)
                self.assertEqual(display.geometry(settings), (SETTINGS_AREAS[slot], "IsViewable"))
                self.assertTrue(display.is_mapped(k.toolbar))

                # The button lock: no other ">>" opens a window until "&OK". The dialog that
                # opens afterwards proves that Kestrova handled these clicks.
                for other in (slot, slot % len(SLOTS) + 1):
                    k.click(k.toolbar, *slot_settings_button_at(other))
                program = recorder(os.path.join(self.programs, f"emulator {slot}"))
                k.choose(slot, program, name)
                self.assertEqual(display.visible_windows(k.process.pid, "Settings.*"), [settings],
                                 "a locked \">>\" button opened a settings window")

                k.confirm(slot)
                k.check_shows(self, slot, picture)

                k.click_picture(slot)
                wait_for(lambda: (program, k.folder, "") in k.started(), f"{program} to start")

        # A double click starts the program once. The click on slot 1 after it is a barrier:
        # Kestrova starts programs in click order, so once slot 1's program ran, every start the
        # double click made has begun; and once none of them runs any more, all have recorded.
        program = os.path.join(self.programs, "emulator 2")
        k.click_picture(2, repeat=2)
        k.click_picture(1)
        barrier = os.path.join(self.programs, "emulator 1")
        wait_for(lambda: [r[0] for r in k.started()].count(barrier) == 2, "slot 1's program")
        wait_for(lambda: not live_processes(program), "the started programs to end")
        self.assertEqual([r[0] for r in k.started()].count(program), 2,
                         "a double click must start the program exactly once")

    def test_first_browse_starts_at_star_exe_and_cancel_copies_it(self):
        k = self.kestrova
        settings = k.open_settings(3)
        dialog = k.browse(settings)
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Find File..."', display.properties(dialog))
        display.focus(dialog)
        display.key("Escape")
        wait_for(lambda: not display.is_mapped(dialog), "the dialog to cancel")
        k.click_picture(3)
        self.expected_stderr = f"kestrova: {empty_slot_message(3, '*.exe')}\n"
        box = k.message_box()
        display.close(box)
        wait_for(lambda: not display.is_mapped(box), "the message box to close")

    def test_initial_prompt_gives_a_message_and_kestrova_goes_on(self):
        k = self.kestrova
        k.click_picture(4)
        box = k.message_box()
        self.expected_stderr = f"kestrova: {empty_slot_message(4)}\n"
        self.assertEqual(k.stderr(), self.expected_stderr)  # written before the box shows
        self.assertIn("WM_TRANSIENT_FOR", display.properties(box))
        display.close(box)
        wait_for(lambda: not display.is_mapped(box), "the message box to close")
        # Kestrova goes on: the toolbar stays and its buttons still answer.
        self.assertTrue(display.is_mapped(k.toolbar))
        settings = k.open_settings(4)
        self.assertEqual(display.geometry(settings)[0], SETTINGS_AREAS[4])

    def test_frame_close_keeps_texts_and_frees_the_buttons(self):
        k = self.kestrova
        settings = k.open_settings(1)
        program = recorder(os.path.join(self.programs, "kept"))
        k.choose(1, program, "vgs")
        display.close(settings)
        wait_for(lambda: not display.is_mapped(settings), "the settings window to close")

        k.open_settings(2)  # the ">>" buttons are free again
        k.confirm(2)
        k.click_picture(1)  # the path field kept its text
        wait_for(lambda: (program, k.folder, "") in k.started(), "the kept program to start")
        # No picture choice ran for slot 1: once its start no longer shows on it (the program
        # ends at once), the slot is one colour. A picture set would never leave it.
        wait_for(lambda: len(k.slot_shown(1).colours()) == 1,
                 "slot 1 to show no picture: closing through the frame set one")

    def test_closing_the_toolbar_or_terminating_ends_with_status_0(self):
        for how in ("close", "terminate", "interrupt", "hang up"):
            with self.subTest(how=how):
                # A run of its own: the program writes on to its standard error after the case.
                k = Kestrova(display)
                self.addCleanup(k.stop)
                # A program Kestrova started belongs to the user and outlives it, and what it
                # writes to its error output still goes where Kestrova's went.
                program = os.path.join(self.programs, f"long game {how}")
                write_program(program, 'i=0; while :; do i=$((i+1)); echo "still here $i" >&2; '
                                       "sleep 0.05; done\n")
                k.set_up(1, program, "pec")
                k.click_picture(1)
                wait_for(lambda: live_processes(program), f"{program} to start")

                k.open_settings(2)  # a settings window does not keep Kestrova alive
                if how == "close":
                    display.close(k.toolbar)
                elif how == "terminate":
                    k.process.send_signal(signal.SIGTERM)
                elif how == "interrupt":  # Ctrl+C in a terminal: the whole job, its process group
                    os.killpg(k.process.pid, signal.SIGINT)
                else:  # the terminal closes: its session's processes hear it
                    os.killpg(k.process.pid, signal.SIGHUP)
                self.assertEqual(k.process.wait(timeout=15), 0)

                def lines():
                    written = k.stderr().split("\n")[:-1]  # whole lines only
                    self.assertEqual([line for line in written
                                      if not re.fullmatch(r"still here [0-9]+", line)], [])
                    return len(written)
                at_end = lines()
                self.assertGreater(at_end, 0)
                wait_for(lambda: lines() > at_end + 10,
                         "the program to go on writing where Kestrova's error output went")
                self.assertTrue(live_processes(program), "the started program ended with Kestrova")


class WindowsPrograms(unittest.TestCase):
    """A chosen file that starts with "MZ" goes to wine, which starts in the file's folder;
    without wine the user is told."""

    def test_windows_program(self):
        tools = os.path.join(display.root, "tools")
        os.makedirs(tools, exist_ok=True)
        wine = recorder(os.path.join(tools, "wine"))
        exe = os.path.join(display.root, "Game Setup.exe")
        with open(exe, "wb") as f:
            f.write(b"MZ\x90\x00" + bytes(60))
        # Kestrova looks for nothing else on PATH, so a PATH of one folder decides whether
        # there is a wine, whatever this machine has installed.
        nothing = os.path.join(display.root, "no programs")
        os.makedirs(nothing, exist_ok=True)
        for with_wine in (True, False):
            with self.subTest(with_wine=with_wine):
                k = Kestrova(display, PATH=tools if with_wine else nothing)
                self.addCleanup(k.stop)
                k.set_up(1, exe, "fpse")
                k.click_picture(1)
                if with_wine:
                    wait_for(lambda: k.started(), "the stand-in wine to start")
                    self.assertEqual(k.started(), [(wine, display.root, exe)])
                    self.assertEqual(k.stderr(), "")
                else:
                    box = k.message_box()
                    expected = (f'kestrova: Cannot start the program "{exe}" of slot 1:\n'
                                "It is a Windows program, and Wine is needed to start Windows "
                                'programs: install Wine (the "wine" command was not found).\n')
                    self.assertEqual(k.stderr(), expected)  # written before the box shows
                    display.close(box)
                    self.assertEqual(k.started(), [])


class BareXSession(unittest.TestCase):
    """An X server and no session bus: Qt's accessibility asks for one, and libdbus autolaunches
    it through dbus-launch where dbus-x11 is installed. That bus lives as long as the X server
    and its address is kept in ~/.dbus; Kestrova itself writes nothing, and the programs it
    starts get exactly the environment it was given."""

    def setUp(self):
        # The bus Kestrova autolaunches carries its environment: the display's stop ends it, as
        # it would end only when the X server goes.
        self.display = Display(bus=False)
        self.addCleanup(self.display.stop)

    def test_no_bus_writes_nothing_of_kestrovas_and_changes_no_environment(self):
        program = recorder(os.path.join(self.display.root, "emulator"))
        k = Kestrova(self.display, KESTROVA_TEST_ORDINARY="kept as it is")
        self.addCleanup(k.stop)
        k.set_up(1, program, "pec")
        k.click_picture(1)
        wait_for(k.started, "the started program to record its start")
        received = k.started_environment()
        given = k.environment  # KESTROVA_TEST_ORDINARY among it
        received.pop("PWD", None)  # the shell's own
        # Its own start's id, under both names, which the desktop knows from Kestrova's "new:".
        start = {name: received.pop(name, None)
                 for name in ("DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN")}
        self.assertRegex(start["DESKTOP_STARTUP_ID"], r"^kestrova-[0-9]+-1_TIME[0-9]+$")
        self.assertEqual(start["XDG_ACTIVATION_TOKEN"], start["DESKTOP_STARTUP_ID"])
        self.assertEqual(received, given)
        self.assertEqual(k.stderr(), "")

        # All that may appear in the home folder is dbus-launch's note of the bus it started.
        written = files_below(self.display.home)
        allowed = re.compile(r"\.dbus/session-bus/[0-9a-f]{32}-" + self.display.name.lstrip(":"))
        self.assertTrue(all(allowed.fullmatch(path) for path in written), written)
        self.assertLessEqual(len(written), 1, written)


if __name__ == "__main__":
    unittest.main()

# SPDX-License-Identifier: MIT
"""Kestrova's memory of its slots, under a real window manager (openbox): slots confirmed with
--remember come back at the next start, a kill just as the file is replaced leaves the old file
whole, a plain kestrova writes nothing at all, and a bad option shows nothing."""

import os
import re
import signal
import subprocess
import tempfile
import unittest

from kestrova_e2e import OK_BUTTON_AT, Display, Kestrova, recorder, wait_for

# Preloaded into Kestrova: it stops Kestrova just before a file takes the memory's file's name.
STOP_BEFORE_NAMING = os.environ.get("KESTROVA_STOP_BEFORE_NAMING", "")
# Kept by hand before the run that is killed: one slot, in the form Kestrova writes.
OLD_FILE = "# kept by hand\n\n[Slot 3]\nprogram={program}\nname=pec\n"
# A property of the root window that the test sets: xev tells of it in turn with the windows.
MARK = "KESTROVA_E2E_MARK"


def setUpModule():
    global display
    display = Display(window_manager="Openbox")


def tearDownModule():
    display.stop()


def stopped(pid):
    """Whether the process is stopped by a signal (state T in /proc)."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


def everything_below(folder):
    """Every file and folder below folder, as sorted paths relative to it."""
    return sorted(os.path.relpath(os.path.join(parent, name), folder)
                  for parent, folders, files in os.walk(folder) for name in folders + files)


class Memory(unittest.TestCase):
    def setUp(self):
        # Each test's own configuration folder and programs, in paths with blanks and "=".
        self.root = tempfile.mkdtemp(prefix="memory-", dir=display.root)
        self.use_config("config")
        self.programs = os.path.join(self.root, "my emulators")
        os.makedirs(self.programs)

    def tearDown(self):
        self.assertEqual(os.listdir(display.home), [], "Kestrova wrote into the home folder")

    def use_config(self, name):
        """The runs started from now on get a new, empty configuration folder."""
        self.config = os.path.join(self.root, name)
        os.makedirs(self.config)
        self.memory = os.path.join(self.config, "kestrova", "slots.conf")

    def start(self, *arguments, **env):
        k = Kestrova(display, arguments=arguments, XDG_CONFIG_HOME=self.config, **env)
        self.addCleanup(k.stop)
        return k

    def quit(self, k):
        """Closes the toolbar as the user does: Kestrova ends with status 0 and said nothing."""
        display.close(k.toolbar)
        self.assertEqual(k.process.wait(timeout=15), 0)
        self.assertEqual(k.stderr(), "")

    def assertEmpty(self, k, slot):
        self.assertEqual(len(k.slot_shown(slot).colours()), 1, f"slot {slot} is not empty")

    def assertNoMessageBox(self, k):
        # Kestrova writes every message to standard error before its box shows.
        self.assertEqual(k.stderr(), "")
        self.assertEqual(display.visible_windows(k.process.pid, "Kestrova"), [k.toolbar])

    def test_slots_confirmed_come_back_at_the_next_start(self):
        rows = [  # slot, program, emulator name, picture it shows
            (2, recorder(os.path.join(self.programs, "psx = 2")), "bleem!", "bleembut.bmp"),
            (5, recorder(os.path.join(self.programs, "vgs five")), "vgs", "vgamestation.gif"),
        ]
        k = self.start("--remember")
        for slot, program, name, _ in rows:
            k.set_up(slot, program, name)
        self.quit(k)

        again = self.start("--remember")
        for slot, program, name, picture in rows:
            with self.subTest(slot=slot):
                again.check_shows(self, slot, picture)
                again.click_picture(slot)
                wait_for(lambda: (program, again.folder, "") in again.started(),
                         f"slot {slot}'s program to start")
        for slot in (1, 3, 4, 6):
            self.assertEmpty(again, slot)
        self.assertNoMessageBox(again)
        self.quit(again)

    def test_a_kill_as_the_file_takes_its_name_leaves_the_old_file_whole(self):
        kept = recorder(os.path.join(self.programs, "kept"))
        old = OLD_FILE.format(program=kept).encode()
        for has_old_file in (False, True):
            with self.subTest(has_old_file=has_old_file):
                self.use_config(f"config-{has_old_file}")
                folder = os.path.dirname(self.memory)
                if has_old_file:
                    os.makedirs(folder)
                    with open(self.memory, "wb") as f:
                        f.write(old)
                marker = os.path.join(self.root, f"stopped-{has_old_file}")
                k = self.start("--remember", LD_PRELOAD=STOP_BEFORE_NAMING,
                               KESTROVA_E2E_STOP_BEFORE=self.memory,
                               KESTROVA_E2E_STOP_MARKER=marker)
                settings = k.open_settings(4)
                program = recorder(os.path.join(self.programs, "new"))
                k.choose(4, program, "vgs")
                k.click(settings, *OK_BUTTON_AT)  # an "&OK" Kestrova never finishes
                wait_for(lambda: stopped(k.process.pid),
                         "Kestrova to stop just before the file takes its name")
                k.process.send_signal(signal.SIGKILL)
                k.process.wait(timeout=15)
                with open(marker) as f:
                    call, source = f.read().rstrip("\n").split(" ", 1)

                # The old file, or none; beside it the lock the killed run held, and the new
                # file whole under the name it was written under, if it had one there.
                expected = {"slots.conf.lock"}
                if has_old_file:
                    expected.add("slots.conf")
                    with open(self.memory, "rb") as f:
                        self.assertEqual(f.read(), old)
                if os.path.dirname(source) == folder:
                    expected.add(os.path.basename(source))
                    with open(source, "rb") as f:
                        new = f.read()
                    if has_old_file:
                        self.assertIn(old[old.index(b"[Slot 3]"):], new)
                    self.assertTrue(new.endswith(f"[Slot 4]\nprogram={program}\nname=vgs\n"
                                                 .encode()), new)
                self.assertEqual(set(os.listdir(folder)), expected, f"{call} {source}")

                # The next run reads the old slots without a message, and writes over the lock
                # and the temporary file the killed one left.
                again = self.start("--remember")
                if has_old_file:
                    again.check_shows(self, 3, "pecbut.ico")
                    again.click_picture(3)
                    wait_for(lambda: (kept, again.folder, "") in again.started(),
                             "slot 3's program to start")
                else:
                    self.assertEmpty(again, 3)
                self.assertEmpty(again, 4)
                self.assertNoMessageBox(again)
                again.set_up(1, kept, "bleem!")
                self.assertNoMessageBox(again)
                self.quit(again)
                with open(self.memory, "rb") as f:
                    written = f.read()
                self.assertIn(f"[Slot 1]\nprogram={kept}\nname=bleem!\n".encode(), written)
                self.assertEqual(b"[Slot 3]" in written, has_old_file)
                self.assertNotIn(b"[Slot 4]", written)
                # The killed run's temporary file went with that write, under its lock.
                self.assertEqual(os.listdir(folder), ["slots.conf"])

    def test_plain_kestrova_writes_nothing(self):
        # A fresh home, and a configuration folder apart from it, as some users set one.
        home = os.path.join(self.root, "home")
        os.makedirs(home)
        program = recorder(os.path.join(self.programs, "pec"))
        k = self.start(HOME=home)
        k.set_up(1, program, "pec")
        k.click_picture(1)
        wait_for(lambda: (program, k.folder, "") in k.started(), "the program to start")
        self.quit(k)
        self.assertEqual(everything_below(home), [])
        self.assertEqual(everything_below(self.config), [])

    def test_a_bad_option_ends_with_status_2_and_shows_no_window(self):
        # What the X server tells a window manager of the windows on the screen, and of a
        # property the test sets as a mark: what comes before a mark in the log came before it.
        log = os.path.join(self.root, "root events")
        with open(log, "wb") as out:
            watcher = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure",
                                        "-event", "property"],
                                       env=display.env(), stdin=subprocess.DEVNULL, stdout=out,
                                       start_new_session=True)
        self.addCleanup(watcher.wait)
        self.addCleanup(watcher.kill)

        def marked():
            """The events up to a new mark (set again until xev listens and tells of it)."""
            def seen():
                with open(log) as f:
                    events = f.read()
                if events.count(MARK) > marks:
                    return events
                display.x("xprop", "-root", "-f", MARK, "8s", "-set", MARK, "mark")
            with open(log) as f:
                marks = f.read().count(MARK)
            return wait_for(seen, "xev to tell of the mark")

        for arguments, error in [(["--slot", "9=/x"], '--slot "9=/x": "9" is no slot'),
                                 (["--frobnicate"], 'Unknown option "--frobnicate"')]:
            with self.subTest(arguments=arguments):
                before = marked()
                k = Kestrova(display, on_x11=False, arguments=arguments)
                self.addCleanup(k.stop)
                self.assertEqual(k.process.wait(timeout=15), 2)
                self.assertRegex(k.stderr(), f"^kestrova: {re.escape(error)}")
                during = marked()[len(before):]
                self.assertNotIn("MapNotify", during, "a window showed")


if __name__ == "__main__":
    unittest.main()

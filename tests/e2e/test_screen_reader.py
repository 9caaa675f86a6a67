# SPDX-License-Identifier: MIT
"""Kestrova as a blind user hears it: Orca, the desktop's screen reader, runs in the session,
and the test types real keys and moves the real pointer, and checks what Orca says. One test
class per window manager: Orca's mouse review asks the window manager which window lies under
the pointer. Orca keeps fresh preferences of its own and speaks to no speech server; the test
reads each utterance as Orca's log of its speech output receives it."""

import json
import os
import re
import subprocess
import sys
import threading
import unittest

from orca import orca_platform

from accessible_session import AccessibleSession, kestrova_stderr
from kestrova_e2e import (Kestrova, empty_slot_message, recorder, slot_picture_at,
                          slot_settings_button_at, wait_for)

ORCA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_speaking.py")
# How Orca's speech log gives an utterance (with the voice, where not the default one).
UTTERANCE = re.compile(r"^SPEECH OUTPUT: '(.*)'(?: voice=\w+)?$", re.DOTALL)

# Qt's own, while a screen reader listens to the keys: Qt hands each key to the accessibility
# registry, which asks the screen reader whether to keep it, and gives it to Kestrova anyway when
# no answer comes within 100 ms, as when Orca is still busy with what the key before changed;
# answers that come later find no key waiting. The lines say nothing about Kestrova.
QT_KEY_TIMEOUTS = [
    re.compile(r'^QSpiApplication::keyEventError  "org\.freedesktop\.DBus\.Error\.NoReply" '
               r'"Did not receive a reply\. Possible causes include: the remote application did '
               r'not send a reply, the message bus security policy blocked the reply, the reply '
               r'timeout expired, or the network connection was broken\."$'),
    re.compile(r"^QSpiApplication::notifyKeyboardListenerCallback with no queued key called$"),
]

OK_BUTTON = "OK push button."
PROGRAM_FIELD = "Program read only text."


def settings_button(slot, name="empty"):
    """What Orca says when slot k's ">>" takes the focus: its name and role, then its
    description, which names the slot's emulator."""
    return (f"Slot {slot} settings push button.", f"Slot {slot}: {name}. Alt+{slot} starts it.")


class Orca:
    """Orca in the session, with preferences of its own: what it has said, in order."""

    def __init__(self, session):
        folder = os.path.join(session.root, "orca")
        os.mkdir(folder)
        self.log = os.path.join(folder, "log")
        self.utterances = []
        env = session.env(AT_SPI_BUS_ADDRESS=session.accessibility_bus,
                          GSETTINGS_BACKEND="memory",
                          **{f"XDG_{kind}_HOME": os.path.join(folder, kind.lower())
                             for kind in ("CONFIG", "DATA", "CACHE")})
        read_end, write_end = os.pipe()
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                [sys.executable, "-B", ORCA, str(write_end), os.path.join(folder, "preferences")],
                pass_fds=[write_end], env=env, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, start_new_session=True)
        session.processes.append(self.process)  # the session stops it
        os.close(write_end)
        threading.Thread(target=self._listen, args=(read_end,), daemon=True).start()
        self.hear("Screen reader on.", since=0)

    def _listen(self, descriptor):
        with os.fdopen(descriptor, encoding="utf-8") as lines:
            for line in lines:
                logged = json.loads(line)
                said = UTTERANCE.match(logged)
                self.utterances.append(said.group(1) if said else logged)

    def mark(self):
        """The place in what Orca has said from which a later hear() listens."""
        return len(self.utterances)

    def hear(self, *expected, since):
        """Waits until Orca has said the expected utterances, whole and in this order (others
        may come between), after the mark; gives the mark after the last of them."""
        def after_last():
            heard, position = list(self.utterances), since
            for utterance in expected:
                if utterance not in heard[position:]:
                    return None
                position = heard.index(utterance, position) + 1
            return position
        try:
            return wait_for(after_last, f"Orca to say {expected!r}")
        except AssertionError as timeout:
            with open(self.log, errors="replace") as log:
                told = log.read()[-3000:]
            state = "runs" if self.process.poll() is None else f"ended ({self.process.returncode})"
            raise AssertionError(f"{timeout}; it said {self.utterances[since:]!r}\n"
                                 f"Orca {state}; its output ends:\n{told}") from None


class ScreenReader:
    """Mixed into one test class per window manager; each test starts Kestrova anew and gives
    its toolbar the focus."""

    window_manager = None

    @classmethod
    def setUpClass(cls):
        # Orca 48 (Debian 13) and 51 (Debian testing) no longer write the speech log that
        # orca_speaking.py reads, and 51 keeps its preferences in GSettings.
        version = orca_platform.version
        if version.split(".")[0] != "43":
            raise unittest.SkipTest(f"Orca {version} is installed; this test knows Orca 43's "
                                    "speech log, preferences and words")
        cls.session = AccessibleSession(window_manager=cls.window_manager)
        try:
            cls.orca = Orca(cls.session)
        except BaseException:
            cls.session.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.stop_and_check()

    def setUp(self):
        self.expected_stderr = ""
        self.heard_after(self.start_kestrova, *settings_button(1))

    def start_kestrova(self):
        self.kestrova = Kestrova(self.session)
        self.addCleanup(self.kestrova.stop)
        # The toolbar gets the focus as a taskbar or Alt+Tab asks the window manager to give
        # it: Orca then reads the control with the focus.
        self.session.x("xdotool", "windowactivate", "--sync", str(self.kestrova.toolbar))

    def tearDown(self):
        self.assertEqual(kestrova_stderr(self.kestrova, *QT_KEY_TIMEOUTS), self.expected_stderr,
                         "Kestrova wrote to standard error what no test step provoked")

    def heard_after(self, action, *utterances):
        """Does the action and waits until Orca says the utterances, in this order."""
        mark = self.orca.mark()
        action()
        return self.orca.hear(*utterances, since=mark)

    def keys(self, keys, *utterances):
        """Types the keys, blank-separated, and waits until Orca says the utterances."""
        return self.heard_after(lambda: self.session.key(*keys.split()), *utterances)

    def point(self, at, *utterances):
        """Moves the pointer to a point of the toolbar and waits until Orca says the
        utterances."""
        toolbar = str(self.kestrova.toolbar)
        return self.heard_after(
            lambda: self.session.x("xdotool", "mousemove", "--window", toolbar, *map(str, at)),
            *utterances)

    def test_tab_walks_the_settings_buttons(self):
        for slot in [2, 3, 4, 5, 6, 1]:
            with self.subTest(slot=slot):
                self.keys("Tab", *settings_button(slot))

    def test_settings_window_opens_and_closes_from_the_keyboard(self):
        # The slot, the key that presses its ">>", the control with the focus in the window
        # that opens, and the keys that close it.
        # (Keypad Enter is Orca's own key, "Where am I", which Kestrova never gets.)
        cases = [(2, "space", OK_BUTTON, "Return"),
                 (3, "Return", OK_BUTTON, "space"),
                 (5, "Return", PROGRAM_FIELD, "Escape"),
                 (1, "space", PROGRAM_FIELD, "Tab Tab Tab Return")]  # path, ">>", name, OK
        focused = 1
        for slot, press, control, close in cases:
            with self.subTest(slot=slot, press=press, close=close):
                tabs = "Tab " * ((slot - focused) % 6)
                self.keys(tabs + press, f"Settings (No. {slot}) frame.", control)
                self.keys(close, *settings_button(slot))
                focused = slot

    def test_set_up_slot_says_its_name_and_starts_with_alt_and_its_number(self):
        k = self.kestrova
        program = recorder(os.path.join(k.folder, "emulator"))
        self.keys("Tab Tab Tab Return", "Settings (No. 4) frame.", OK_BUTTON)
        k.settings_window(4)
        # Through "Find File...", which opens in the folder Kestrova was started in, where the
        # program lies: its name alone keeps the dialog from listing other folders, each of whose
        # entries Orca would go through.
        k.choose(4, os.path.basename(program), "vgs")
        # Window 4 has the focus go OK, name, ">>", path: back from the name to OK.
        self.keys("shift+Tab Return", *settings_button(4, "vgs"))

        self.session.key("alt+4")
        wait_for(lambda: k.started(), "Alt+4 to start slot 4's program")
        self.assertEqual(k.started(), [(program, k.folder, "")])

    def test_empty_slot_started_with_alt_and_its_number_reads_the_message(self):
        message = empty_slot_message(6)
        self.keys("Tab", *settings_button(2))
        self.keys("alt+6", "alert Kestrova.", message, OK_BUTTON)
        self.expected_stderr = f"kestrova: {message}\n"
        # Back where the focus was.
        self.keys("Return", *settings_button(2))
        self.assertEqual(self.kestrova.started(), [])

    def test_mouse_review_names_what_lies_under_the_pointer(self):
        self.session.x("xdotool", "mousemove", "0", "0")  # off Kestrova's windows
        for at, utterance in [(slot_settings_button_at(2), "Slot 2 settings push button."),
                              (slot_picture_at(2), "Slot 2 push button."),
                              (slot_settings_button_at(5), "Slot 5 settings push button."),
                              (slot_picture_at(6), "Slot 6 push button.")]:
            with self.subTest(at=at):
                self.point(at, utterance)


class Openbox(ScreenReader, unittest.TestCase):
    window_manager = "openbox"


class Metacity(ScreenReader, unittest.TestCase):
    window_manager = "metacity"


if __name__ == "__main__":
    unittest.main()

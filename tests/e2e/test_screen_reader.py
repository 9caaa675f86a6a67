# SPDX-License-Identifier: MIT
"""Kestrova as a blind user hears it: Orca, the desktop's screen reader (43, 48 or 51), runs in
the session, and the test types real keys and moves the real pointer, and checks what Orca says.
One test class per window manager: Orca's mouse review asks the window manager which window lies
under the pointer. Each test has an Orca of its own, with fresh preferences; the test reads each
utterance as Orca hands it to its speech server."""

import json
import os
import re
import subprocess
import sys
import threading
import time
import unittest

import gi
from orca import orca_platform

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from accessible_session import QT_GONE_CONTROL_NOISE, AccessibleSession, kestrova_stderr
from kestrova_e2e import (Kestrova, empty_slot_message, recorder, slot_picture_at,
                          slot_settings_button_at, start_with_file_title, wait_for)

ORCA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_speaking.py")
RELEASE = int(orca_platform.version.split(".")[0])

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
# Qt's own, from Qt 6.8 on, as Orca 48 and later listen; none says anything about Kestrova.
QT_SPI_NOISE = [
    # Orca asks for the windows' "destroy" events, which Qt's AT-SPI bridge does not send.
    re.compile(r'^qt\.accessibility\.atspi: Subscription string not handled: "Window:Destroy:"$'),
    QT_GONE_CONTROL_NOISE,
    # Qt's bridge drops a text change of a control that offers it no text interface (a label
    # given its text), and says so.
    re.compile(r"^qt\.accessibility\.atspi: Received text event for invalid interface\.$"),
]

# Orca's words, by release: from 48 on a push button is a "button" and a window's name ends
# without a full stop, and from 51 on no control's or alert's name does.
WORDS = {
    43: {"on": "Screen reader on.", "settings button": "Slot {slot} settings push button.",
         "picture": "Slot {slot}: {holds} push button.", "window": "Settings (No. {slot}) frame.",
         "alert": "alert Kestrova.", "OK": "OK push button.",
         "program field": "Program read only text.",
         "menu item": "Start with a file…", "file name field": "File name: text."},
    48: {"on": "Screen reader on.", "settings button": "Slot {slot} settings button.",
         "picture": "Slot {slot}: {holds} button.", "window": "Settings (No. {slot}) frame",
         "alert": "alert Kestrova.", "OK": "OK button.",
         "program field": "Program read only text.",
         "menu item": "Start with a file…", "file name field": "File name: text."},
}
WORDS[51] = {**WORDS[48], "settings button": "Slot {slot} settings button",
             "file name field": "File name: text",
             "picture": "Slot {slot}: {holds} button", "alert": "alert Kestrova", "OK": "OK button",
             "program field": "Program read only text"}


def said(what, **fields):
    """What the installed Orca says for this kind of thing."""
    return WORDS[RELEASE][what].format(**fields)


def settings_button(slot, name="empty"):
    """What Orca says when slot k's ">>" takes the focus: its name and role, then its
    description, which names the slot's emulator."""
    return (said("settings button", slot=slot), f"Slot {slot}: {name}. Alt+{slot} starts it.")


def started_with(*arguments):
    """Marks a test whose Kestrova starts with these arguments."""
    def mark(test):
        test.kestrova_arguments = arguments
        return test
    return mark


def atspi_version():
    """libatspi's version; none for one too old to say it (Debian 12's 2.46)."""
    get_version = getattr(Atspi, "get_version", None)
    return tuple(get_version()) if get_version else ()


# From at-spi2-core 2.60 on, Orca 51 takes the pointer for mouse review from libatspi's pointer
# monitor, which dies on X11 (BadWindow in X_QueryPointer on window 0): Orca hears no pointer move
# and says nothing. The fault is at-spi2-core's; the day it is mended, mouse review passes here
# and the expected failure fails the test, so that the check is restored. (These sessions are X11.)
MOUSE_REVIEW_SILENT = atspi_version() >= (2, 60)


class Orca:
    """Orca in the session, with preferences of its own: what it has said, in order."""

    def __init__(self, session):
        folder = os.path.join(session.root, f"orca-{len(session.processes)}")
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
        session.processes.append(self.process)  # the session stops it, if the test does not
        os.close(write_end)
        threading.Thread(target=self._listen, args=(read_end,), daemon=True).start()
        try:
            self.hear(said("on"), since=0)
        except BaseException:
            self.stop()
            raise

    def _listen(self, descriptor):
        with os.fdopen(descriptor, encoding="utf-8") as lines:
            for line in lines:
                self.utterances.append(json.loads(line))

    def stop(self):
        self.process.kill()
        self.process.wait()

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
    """Mixed into one test class per window manager; each test starts an Orca and Kestrova anew
    and gives Kestrova's toolbar the focus. One Orca for several Kestrovas goes silent: Orca 48
    keeps the objects it saw die by their hash, which a new Kestrova's objects at reused addresses
    can share."""

    window_manager = None
    maxDiff = None  # Kestrova's whole standard error, when it says more than expected

    @classmethod
    def setUpClass(cls):
        cls.session = AccessibleSession(window_manager=cls.window_manager)

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def setUp(self):
        self.expected_stderr = ""
        self.orca = Orca(self.session)
        self.addCleanup(self.orca.stop)
        self.heard_after(self.start_kestrova, *settings_button(1))

    def start_kestrova(self):
        test = getattr(self, self._testMethodName)
        self.kestrova = Kestrova(self.session, arguments=getattr(test, "kestrova_arguments", ()))
        self.addCleanup(self.kestrova.stop)
        # The toolbar gets the focus as a taskbar or Alt+Tab asks the window manager to give
        # it: Orca then reads the control with the focus.
        self.session.activate(self.kestrova.toolbar)

    def tearDown(self):
        self.assertEqual(kestrova_stderr(self.kestrova, *QT_KEY_TIMEOUTS, *QT_SPI_NOISE), self.expected_stderr,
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
        return self.heard_after(
            lambda: self.session.move_pointer(self.kestrova.toolbar, *at), *utterances)

    def test_tab_walks_the_settings_buttons(self):
        for slot in [2, 3, 4, 5, 6, 1]:
            with self.subTest(slot=slot):
                self.keys("Tab", *settings_button(slot))

    def test_settings_window_opens_and_closes_from_the_keyboard(self):
        # The slot, the key that presses its ">>", the control with the focus in the window
        # that opens, and the keys that close it.
        # (Keypad Enter is Orca's own key, "Where am I", which Kestrova never gets.)
        cases = [(2, "space", "OK", "Return"),
                 (3, "Return", "OK", "space"),
                 (5, "Return", "program field", "Escape"),
                 (1, "space", "program field", "Tab Tab Tab Return")]  # path, ">>", name, OK
        focused = 1
        for slot, press, control, close in cases:
            with self.subTest(slot=slot, press=press, close=close):
                tabs = " ".join(["Tab"] * ((slot - focused) % 6))
                if tabs:
                    self.keys(tabs, *settings_button(slot))
                mark = self.orca.mark()
                self.session.key(press)
                opened = self.orca.hear(said("window", slot=slot), said(control), since=mark)
                # Straight from the ">>" to the window: Orca reads no toolbar button on the
                # way, none "grayed".
                self.assertEqual([u for u in self.orca.utterances[mark:opened]
                                  if u.startswith("Slot ") or "grayed" in u], [],
                                 "Orca read the toolbar on the way to the settings window")
                self.keys(close, *settings_button(slot))
                focused = slot

    def test_set_up_slot_says_its_name_and_starts_with_alt_and_its_number(self):
        k = self.kestrova
        program = recorder(os.path.join(k.folder, "emulator"))
        self.keys("Tab Tab Tab Return", said("window", slot=4), said("OK"))
        k.settings_window(4)
        # Through "Find File...", which opens in the folder Kestrova was started in, where the
        # program lies: its name alone keeps the dialog from listing other folders, each of whose
        # entries Orca would go through.
        k.choose(4, os.path.basename(program), "vgs")
        # Orca keeps each object's description for 2 s (its description cache, which a thread
        # of its own clears every 2 s), and would read the slot's old one from it. A user takes
        # longer than that to choose a file and type a name.
        time.sleep(2.2)
        # Window 4 has the focus go OK, name, ">>", path: back from the name to OK.
        self.keys("shift+Tab Return", *settings_button(4, "vgs"))

        self.session.key("alt+4")
        wait_for(lambda: k.started(), "Alt+4 to start slot 4's program")
        self.assertEqual(k.started(), [(program, k.folder, "")])

    def test_empty_slot_started_with_alt_and_its_number_reads_the_message(self):
        message = empty_slot_message(6)
        self.keys("Tab", *settings_button(2))
        self.keys("alt+6", said("alert"), message, said("OK"))
        self.expected_stderr = f"kestrova: {message}\n"
        # Back where the focus was.
        self.keys("Return", *settings_button(2))
        self.assertEqual(self.kestrova.started(), [])

    def test_slot_menu_reads_its_item_its_dialog_and_the_result(self):
        k = self.kestrova
        open(os.path.join(k.folder, "game.nes"), "w").close()
        self.keys("Tab", *settings_button(2))
        self.keys("shift+F10", said("menu item"))
        self.keys("Return", said("file name field"))
        # The dialog opens in Kestrova's folder: the file's name alone chooses it. The empty
        # slot's message follows, as a click's would (Orca 51 names the alert here by its title
        # alone; the alert's own words are the other test's).
        message = empty_slot_message(2).replace("of slot 2:", "of slot 2 with the files:")
        self.heard_after(lambda: self.session.accept_path(k.window(start_with_file_title(2)),
                                                          "game.nes", focus=False),
                         message, said("OK"))
        self.expected_stderr = f"kestrova: {message}\n"
        self.keys("Return", *settings_button(2))
        self.assertEqual(k.started(), [])

    @started_with("--slot", "5=/opt/emulator", "--name", "5=vgs")
    def test_mouse_review_names_what_lies_under_the_pointer(self):
        # A slot's picture is read by its name and role alone: the name says what it holds.
        self.session.move_pointer()  # off Kestrova's windows
        for at, utterance in [(slot_settings_button_at(2), said("settings button", slot=2)),
                              (slot_picture_at(2), said("picture", slot=2, holds="empty")),
                              (slot_settings_button_at(5), said("settings button", slot=5)),
                              (slot_picture_at(5), said("picture", slot=5, holds="vgs")),
                              (slot_picture_at(6), said("picture", slot=6, holds="empty"))]:
            self.point(at, utterance)

    if MOUSE_REVIEW_SILENT:
        test_mouse_review_names_what_lies_under_the_pointer = unittest.expectedFailure(
            test_mouse_review_names_what_lies_under_the_pointer)


class Openbox(ScreenReader, unittest.TestCase):
    window_manager = "Openbox"


class Metacity(ScreenReader, unittest.TestCase):
    window_manager = "Metacity"


if __name__ == "__main__":
    unittest.main()

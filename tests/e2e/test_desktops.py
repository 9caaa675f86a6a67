# SPDX-License-Identifier: MIT
"""The main journey under the window managers of the desktops people run, each in an X server of
its own: places, fixed size, the keyboard focus in the settings window and in started programs,
the failure message box, and the keyboard alone. Nothing here gives a window the focus: the window
manager does, or Kestrova asks it to."""

import os
import unittest

from kestrova_e2e import (FILE_DIALOG, SETTINGS_AREAS, TOOLBAR_AREA, Display, Kestrova,
                          empty_slot_message, wait_for)

PROBE = os.environ.get("KESTROVA_FOCUS_PROBE", "")


def assert_focused(test, display, window, what):
    try:
        wait_for(lambda: display.focused_window() == window, f"{what} to get the focus", timeout=5)
    except AssertionError:
        test.fail(f"{what} does not have the keyboard focus "
                  f"(window {display.focused_window():#x} has it)")


def check_keyboard_alone(test, display, k, close_key=True):
    """After each way out of a settings window, and after a failure message, the toolbar has the
    focus, on the ">>" the user came from: Return or Space there opens that slot's window again.
    Alt and a slot's number start it, as a click does.

    close_key=False asks the window manager to close the window where its own key (Alt+F4) does
    not reach it: mutter takes keys from its own input devices, not from XWayland's test input,
    and kwin 6 from a service of Plasma's."""
    key = display.key

    def back_on(slot, what):
        assert_focused(test, display, k.toolbar, f"the toolbar after {what}")
        key("Return")
        return k.settings_window(slot)

    settings = k.open_settings(3)  # the one click: the keyboard takes it from here
    assert_focused(test, display, settings, "settings window 3")
    ways_out = [("Escape", lambda: key("Escape")), ("Return on OK", lambda: key("Return")),
                ("the window manager's close", lambda: key("alt+F4") if close_key else
                 display.close(settings, through_window_manager=True))]
    for what, leave in ways_out:
        with test.subTest(way_out=what):
            leave()
            wait_for(lambda: not display.is_mapped(settings), f"{what} to hide settings window 3")
            # Closed, Qt's window is gone: the window shown again is a new X window.
            settings = back_on(3, what)
            assert_focused(test, display, settings, f"settings window 3 after {what}")
    key("Escape")
    assert_focused(test, display, k.toolbar, "the toolbar")

    # Tab walks the ">>" buttons; a failed start's message gives the focus back when it closes.
    key("Tab", "alt+2")
    box = k.message_box()
    assert_focused(test, display, box, "the message box")
    key("Return")
    wait_for(lambda: not display.is_mapped(box), "Return to close the message box")
    settings4 = back_on(4, "the message box")
    key("Escape")
    wait_for(lambda: not display.is_mapped(settings4), "Escape to hide settings window 4")
    test.assertIn(f"kestrova: {empty_slot_message(2)}\n", k.stderr())


class OwnDisplay:
    """Mixed into a test class: an X server of the class's own, display, with the window
    manager window_manager names on it."""

    window_manager = None

    @classmethod
    def setUpClass(cls):
        cls.display = Display(window_manager=cls.window_manager)

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()


class Journey(OwnDisplay):
    """Mixed into one test class per window manager."""

    # The window manager's own rule: it moves a window whose title bar would start above the
    # screen down until the whole title bar is on the screen.
    keeps_title_bar_on_screen = False
    # Whether the test closes a window with the window manager's key, Alt+F4, or asks the window
    # manager to close it as that key does.
    close_key = True

    def setUp(self):
        self.kestrova = Kestrova(self.display)
        self.addCleanup(self.kestrova.stop)

    def place(self, window, designed):
        """Where the window manager puts a window of this designed client area."""
        x, y, width, height = designed
        if self.keeps_title_bar_on_screen:
            y = max(y, self.display.frame_extents(window)[2])
        return (x, y, width, height)

    def assertPlaced(self, window, designed, what):
        display = self.display
        wait_for(lambda: display.frame_extents(window) != (0, 0, 0, 0), f"{what}'s frame")
        expected = self.place(window, designed)
        try:
            wait_for(lambda: display.geometry(window)[0] == expected, f"{what} at {expected}",
                     timeout=3)
        except AssertionError:
            self.assertEqual(display.geometry(window)[0], expected, f"{what} is out of place")

    def assertFocused(self, window, what):
        assert_focused(self, self.display, window, what)

    def test_journey(self):
        display, k = self.display, self.kestrova

        # The toolbar: its place, and a size the window manager does not let change.
        self.assertPlaced(k.toolbar, TOOLBAR_AREA, "the toolbar")
        hints = display.properties(k.toolbar)
        self.assertIn("program specified minimum size: 121 by 241", hints)
        self.assertIn("program specified maximum size: 121 by 241", hints)
        display.x("xdotool", "windowsize", str(k.toolbar), "300", "400")  # checked at the end

        # First show: the window is active, with the focus on its first control, the path
        # field: Tab goes to the browse button, and Space presses it.
        settings = k.open_settings(1)
        self.assertPlaced(settings, SETTINGS_AREAS[1], "settings window 1")
        self.assertFocused(settings, "settings window 1 at its first show")
        display.key("Tab", "space")
        dialog = k.window(FILE_DIALOG)
        self.assertFocused(dialog, "the file dialog")
        display.accept_path(dialog, PROBE, focus=False)
        self.assertFocused(settings, "settings window 1 after the dialog closed")
        k.confirm(1)  # a click on "&OK", which takes the focus

        # Shown again, it opens where it was, with the focus on "&OK": Space hides it.
        for reopening in range(1, 4):
            with self.subTest(reopening=reopening):
                self.assertEqual(k.open_settings(1), settings)
                self.assertPlaced(settings, SETTINGS_AREAS[1], f"settings window 1 ({reopening})")
                self.assertFocused(settings, f"settings window 1 at reopening {reopening}")
                display.key("space")
                wait_for(lambda: not display.is_mapped(settings), "Space to press \"&OK\"")

        # A started program gets the focus, also after another program was typed into.
        for start in (1, 2):
            with self.subTest(start=start):
                k.click_picture(1)
                reports = wait_for(lambda: k.focus_reports()[start - 1:],
                                   f"started program {start} to report")
                window, result = reports[0]
                self.assertEqual(result, "focused", f"started program {start}")
                self.assertEqual(display.focused_window(), int(window))
                # Typed at a user's pace, which also puts the next click past the double-click
                # interval: the second press of a double click starts nothing.
                display.x("xdotool", "type", "--delay", "100", "typed into")

        # A failed start: the message box is active; Return presses its button.
        k.click_picture(3)
        box = k.message_box()
        self.assertIn("WM_TRANSIENT_FOR", display.properties(box))
        self.assertFocused(box, "the message box")
        display.key("Return")
        wait_for(lambda: not display.is_mapped(box), "Return to close the message box")

        self.assertEqual(display.geometry(k.toolbar)[0], self.place(k.toolbar, TOOLBAR_AREA),
                         "the toolbar's size or place changed")
        display.close(k.toolbar, through_window_manager=True)
        self.assertEqual(k.process.wait(timeout=15), 0)
        self.assertEqual(k.stderr(), f"kestrova: {empty_slot_message(3)}\n")

    def test_keyboard_alone(self):
        check_keyboard_alone(self, self.display, self.kestrova, close_key=self.close_key)


class Openbox(Journey, unittest.TestCase):
    window_manager = "openbox"


class Metacity(Journey, unittest.TestCase):
    window_manager = "metacity"
    keeps_title_bar_on_screen = True


class Xfwm4(Journey, unittest.TestCase):
    window_manager = "xfwm4"


class KWin(Journey, unittest.TestCase):
    window_manager = "kwin_x11"
    keeps_title_bar_on_screen = True
    # kwin 6 takes its keys through Plasma's global shortcut service (kglobalacceld), which this
    # session does not run: its close request stands in for Alt+F4.
    close_key = False


if __name__ == "__main__":
    unittest.main()

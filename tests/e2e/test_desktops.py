# SPDX-License-Identifier: MIT
"""The main journey under the window managers of the desktops people run, each in an X server of
its own: places, fixed size, the keyboard focus in the settings window and in started programs,
the failure message box, and the keyboard alone. Nothing here gives a window the focus: the window
manager does, or Kestrova asks it to."""

import unittest

from kestrova_e2e import (FILE_DIALOG, FOCUS_PROBE, SETTINGS_AREAS, TOOLBAR_AREA, Kestrova,
                          empty_slot_message, wait_for, window_manager_classes)


class Journey:
    """Mixed into one test class per window manager, which says whether it keeps a window's
    title bar on the screen (keeps_title_bar_on_screen) and whether its key Alt+F4 closes a
    window here (close_key)."""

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
        self.display.assert_focused(self, window, what)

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
        display.accept_path(dialog, FOCUS_PROBE, focus=False)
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
                display.type("typed into", delay=100)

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
        self.kestrova.check_keyboard_alone(self, close_key=self.close_key)


globals().update(window_manager_classes(Journey, __name__))


if __name__ == "__main__":
    unittest.main()

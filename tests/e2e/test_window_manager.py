# SPDX-License-Identifier: MIT
"""Kestrova's windows under a real window manager (openbox): places kept, the frames' allowed
actions, and closing through the window manager's own close action."""

import unittest

from kestrova_e2e import (FIXED, SETTINGS_AREAS, SIZABLE, SLOTS, TOOLBAR_AREA, Display, Kestrova,
                          wait_for)

class WindowManager(unittest.TestCase):
    def setUp(self):
        self.display = Display(window_manager=True)
        self.addCleanup(self.display.stop)
        self.kestrova = Kestrova(self.display)
        self.addCleanup(self.kestrova.stop)

    def test_frames_and_places(self):
        display, k = self.display, self.kestrova
        rows = [("toolbar", TOOLBAR_AREA, FIXED, True)] + [
            (slot, SETTINGS_AREAS[slot], SIZABLE if slot == 6 else FIXED, slot != 6)
            for slot in SLOTS]
        for which, area, frame, skip_taskbar in rows:
            with self.subTest(window=which):
                if which == "toolbar":
                    window = k.toolbar
                else:
                    window = k.open_settings(which)
                self.assertEqual(display.geometry(window)[0], area)
                actions = wait_for(lambda: display.allowed_actions(window), "allowed actions")
                self.assertLessEqual(frame["allowed"], actions)
                self.assertFalse(frame["refused"] & actions, f"{which} allows {actions}")
                self.assertEqual("_NET_WM_STATE_SKIP_TASKBAR" in display.properties(window),
                                 skip_taskbar)
                if which != "toolbar":
                    # The window manager's close: the window hides and the buttons are free.
                    display.close(window, through_window_manager=True)
                    wait_for(lambda: not display.is_mapped(window), "the window to close")
        display.close(k.toolbar, through_window_manager=True)
        self.assertEqual(k.process.wait(timeout=15), 0)
        self.assertEqual(k.stderr(), "")


if __name__ == "__main__":
    unittest.main()

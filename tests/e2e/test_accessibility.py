# SPDX-License-Identifier: MIT
"""Kestrova as assistive technology sees it: through AT-SPI, as a screen reader reads and drives
it, in a session such as a desktop gives: an accessibility bus with its registry, and
accessibility switched on before Kestrova starts. The session bus activates nothing, so every
service here is one the test started, whatever this machine has installed."""

import importlib
import os
import unittest

from gi.repository import GLib

from accessible_session import QT_GONE_CONTROL_NOISE, AccessibleSession, kestrova_stderr
from kestrova_e2e import SLOTS, Kestrova, empty_slot_message, live_processes, recorder, wait_for


def setUpModule():
    global session, pyatspi
    session = AccessibleSession()
    # libatspi finds the accessibility bus when it is first used: this session's, not the
    # desktop's this test may run in.
    os.environ["AT_SPI_BUS_ADDRESS"] = session.accessibility_bus
    pyatspi = importlib.import_module("pyatspi")
    # Roles are compared by number: at-spi2-core 2.56 (Debian 13) names the push-button role
    # "button", where 2.46 (Debian 12) says "push button".
    global FRAME, PUSH_BUTTON, ALERT, LABEL
    FRAME, PUSH_BUTTON, ALERT, LABEL = (pyatspi.ROLE_FRAME, pyatspi.ROLE_PUSH_BUTTON,
                                        pyatspi.ROLE_ALERT, pyatspi.ROLE_LABEL)


def tearDownModule():
    session.stop()


def windows(application):
    application.clear_cache()  # windows come and go
    return [w for w in application if w is not None]


def role(node):
    """The node's role; None once it is gone (a window closed after it was listed)."""
    try:
        return node.getRole()
    except GLib.GError as error:
        if "No such object path" not in error.message:
            raise
        return None


def actions(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def press(node):
    return node.queryAction().doAction(actions(node).index("Press"))


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def named(nodes, name):
    return next(node for node in nodes if node.name == name)


def descendant(node, role):
    for child in node:
        if child.getRole() == role:
            return child
        found = descendant(child, role)
        if found:
            return found
    return None


class Accessibility(unittest.TestCase):
    expected_stderr = ""

    def setUp(self):
        self.start()

    def start(self, *arguments):
        """Kestrova with these arguments, the toolbar as AT-SPI gives it."""
        self.kestrova = Kestrova(session, arguments=arguments)
        self.addCleanup(self.kestrova.stop)
        pid = self.kestrova.process.pid
        desktop = pyatspi.Registry.getDesktop(0)
        self.application = wait_for(
            lambda: next((a for a in desktop if a and a.get_process_id() == pid), None),
            "Kestrova to join the accessibility bus")
        self.toolbar = wait_for(lambda: windows(self.application), "the toolbar")[0]

    def tearDown(self):
        self.assertEqual(kestrova_stderr(self.kestrova, QT_GONE_CONTROL_NOISE),
                         self.expected_stderr,
                         "Kestrova wrote to standard error what no test step provoked")

    def slot(self, slot):
        """Slot k's picture, named "Slot k: " and what it holds."""
        return next(node for node in self.toolbar if node.name.startswith(f"Slot {slot}: "))

    def window(self, role, name):
        return wait_for(lambda: next((w for w in windows(self.application)
                                      if (w.getRole(), w.name) == (role, name)), None),
                        f'a window of role {role} named "{name}" to show')

    def test_toolbar_is_a_window_of_six_slots_each_with_its_settings_button(self):
        toolbar = self.toolbar
        self.assertEqual((toolbar.getRole(), toolbar.name), (FRAME, "Kestrova"))
        slots = sorted((c for c in toolbar if not c.name.endswith(" settings")),
                       key=lambda c: extents(c)[1])
        self.assertEqual([(s.getRole(), s.name, actions(s)) for s in slots],
                         [(PUSH_BUTTON, f"Slot {k}: empty", ["Press", "Start with a file\u2026"])
                          for k in SLOTS])
        for k, slot in enumerate(slots, 1):
            with self.subTest(slot=k):
                self.assertFalse(slot.getState().contains(pyatspi.STATE_FOCUSABLE),
                                 "a slot offers itself to the keyboard")
                settings = named(toolbar, f"Slot {k} settings")
                self.assertEqual(settings.getRole(), PUSH_BUTTON)
                self.assertIn("Press", actions(settings))
                # What lies under a point is what the mouse would hit there.
                x, y, width, height = extents(settings)
                x0, y0 = extents(slot)[:2]
                component = toolbar.queryComponent()
                for (px, py), expected in [((x + width // 2, y + height // 2), settings.name),
                                           ((x0 + 40, y0 + 20), slot.name)]:
                    hit = component.getAccessibleAtPoint(px, py, pyatspi.DESKTOP_COORDS)
                    self.assertEqual(hit.name if hit else None, expected, f"at {px},{py}")

    def test_press_starts_the_slots_program_once(self):
        k = self.kestrova
        program = recorder(os.path.join(session.root, "emulator"))
        k.set_up(3, program, "pec")

        self.assertTrue(press(self.slot(3)))
        wait_for(lambda: (program, k.folder, "") in k.started(), "slot 3's program to start")

        # Pressing a ">>" opens its settings window, a window as the toolbar is. Kestrova handles
        # the presses in order: once the window shows, every start of the first press has begun,
        # and once none runs any more, each has recorded.
        self.assertTrue(press(named(self.toolbar, "Slot 5 settings")))
        self.window(FRAME, "Settings (No. 5)")
        wait_for(lambda: not live_processes(program), "the started program to end")
        self.assertEqual(k.started(), [(program, k.folder, "")], "one press, one start")

    def test_a_slot_filled_at_start_says_what_it_holds_and_starts(self):
        self.kestrova.stop()
        program = recorder(os.path.join(session.root, "emulator"))
        self.start("--slot", f"2={program}", "--name", "2=vgs")
        # Mouse review reads a name and a role: the slot's name says what it holds, and its
        # description does not say it again.
        slot = self.slot(2)
        self.assertEqual((slot.name, slot.description), ("Slot 2: vgs", ""))
        self.assertEqual(named(self.toolbar, "Slot 2 settings").description,
                         "Slot 2: vgs. Alt+2 starts it.")
        self.assertEqual(self.slot(3).name, "Slot 3: empty")

        self.assertTrue(press(slot))
        wait_for(lambda: (program, self.kestrova.folder, "") in self.kestrova.started(),
                 "slot 2's program to start")

    def test_press_on_an_empty_slot_shows_a_readable_alert(self):
        message = empty_slot_message(4)
        # The press answers at once, though the message box it opens waits for the user.
        self.assertTrue(press(self.slot(4)))
        alert = self.window(ALERT, "Kestrova")
        self.expected_stderr = f"kestrova: {message}\n"
        self.assertEqual(descendant(alert, LABEL).name, message)

        self.assertTrue(press(descendant(alert, PUSH_BUTTON)))
        wait_for(lambda: ALERT not in [role(w) for w in windows(self.application)],
                 "the alert to close")
        self.assertEqual(self.kestrova.started(), [])


if __name__ == "__main__":
    unittest.main()

# SPDX-License-Identifier: MIT
"""Kestrova as assistive technology sees it: through AT-SPI, as a screen reader reads and drives
it, in a session such as a desktop gives: an accessibility bus with its registry, and
accessibility switched on before Kestrova starts. The session bus activates nothing, so every
service here is one the test started, whatever this machine has installed."""

import importlib
import os
import re
import subprocess
import unittest

from gi.repository import Gio, GLib

from kestrova_e2e import (SLOTS, TIMEOUT, Display, Kestrova, empty_slot_message,
                          live_processes, processes, recorder, wait_for)

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"

# A session bus as dbus-daemon's own session.conf makes it, less its service folders.
SESSION_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


# Qt's own, seen with Qt 6.11 and at-spi2-core 2.62: the client asks each application for a
# connection of its own, which Qt's AT-SPI bridge does not offer, and on the refusal goes on over
# the accessibility bus. The line says nothing about Kestrova.
QT_BUS_ADDRESS_NOISE = re.compile(r'^qt\.accessibility\.atspi: AtSpiAdaptor::applicationInterface '
                                  r'does not implement "GetApplicationBusAddress" '
                                  r'"/org/a11y/atspi/accessible/root"$')


def connect(address):
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def call(bus, name, path, interface, method, *args, signature=None):
    parameters = GLib.Variant(signature, args) if signature else None
    return bus.call_sync(name, path, interface, method, parameters, None,
                         Gio.DBusCallFlags.NO_AUTO_START, int(TIMEOUT * 1000), None).unpack()


def has_owner(bus, name):
    return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", name, signature="(s)")[0]


class AccessibleSession(Display):
    """A Display whose session bus starts no service on demand, with the accessibility bus
    launcher and the registry started here, and accessibility switched on as a desktop's
    settings or a screen reader switch it on. Their settings stay in memory."""

    def __init__(self):
        super().__init__()
        try:
            self._start_accessibility()
        except BaseException:
            self.stop()
            raise

    def _start_bus(self):
        config = os.path.join(self.root, "session.conf")
        with open(config, "w") as f:
            f.write(SESSION_BUS.format(socket=os.path.join(self.runtime, "bus")))
        self.bus = self._start_announcing(lambda fd: [
            "dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile", "--nosyslog",
            f"--print-address={fd}"], env=self.env())

    def _start_accessibility(self):
        session = connect(self.bus)
        self._start_service(LAUNCHER, session, "org.a11y.Bus")
        call(session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
             "org.a11y.Status", "IsEnabled", GLib.Variant("b", True), signature="(ssv)")
        self.accessibility_bus = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                      "GetAddress")[0]
        self._start_service(REGISTRY, connect(self.accessibility_bus), "org.a11y.atspi.Registry",
                            AT_SPI_BUS_ADDRESS=self.accessibility_bus)

    def _start_service(self, program, bus, name, **env):
        log = os.path.join(self.root, os.path.basename(program) + ".log")
        with open(log, "wb") as f:
            self.processes.append(subprocess.Popen(
                [program], env=self.env(GSETTINGS_BACKEND="memory", **env),
                stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.STDOUT,
                start_new_session=True))
        wait_for(lambda: has_owner(bus, name), f"{os.path.basename(program)} to own {name}")

    def session_processes(self):
        """Processes still running in this session: all it started carry its runtime folder."""
        mark = f"XDG_RUNTIME_DIR={self.runtime}".encode()
        return [pid for pid, environment in processes("environ") if mark in environment]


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
    wait_for(lambda: not session.session_processes(), "the session's daemons to end")


def windows(application):
    application.clear_cache()  # windows come and go
    return [w for w in application if w is not None]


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
        self.kestrova = Kestrova(session)
        self.addCleanup(self.kestrova.stop)
        pid = self.kestrova.process.pid
        desktop = pyatspi.Registry.getDesktop(0)
        self.application = wait_for(
            lambda: next((a for a in desktop if a and a.get_process_id() == pid), None),
            "Kestrova to join the accessibility bus")
        self.toolbar = wait_for(lambda: windows(self.application), "the toolbar")[0]

    def tearDown(self):
        told = "".join(line for line in self.kestrova.stderr().splitlines(keepends=True)
                       if not QT_BUS_ADDRESS_NOISE.match(line.rstrip("\n")))
        self.assertEqual(told, self.expected_stderr,
                         "Kestrova wrote to standard error what no test step provoked")

    def slot(self, slot):
        return named(self.toolbar, f"Slot {slot}")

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
                         [(PUSH_BUTTON, f"Slot {k}", ["Press"]) for k in SLOTS])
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

    def test_press_on_an_empty_slot_shows_a_readable_alert(self):
        message = empty_slot_message(4)
        # The press answers at once, though the message box it opens waits for the user.
        self.assertTrue(press(self.slot(4)))
        alert = self.window(ALERT, "Kestrova")
        self.expected_stderr = f"kestrova: {message}\n"
        self.assertEqual(descendant(alert, LABEL).name, message)

        self.assertTrue(press(descendant(alert, PUSH_BUTTON)))
        wait_for(lambda: ALERT not in [w.getRole() for w in windows(self.application)],
                 "the alert to close")
        self.assertEqual(self.kestrova.started(), [])


if __name__ == "__main__":
    unittest.main()

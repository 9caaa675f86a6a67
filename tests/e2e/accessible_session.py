# SPDX-License-Identifier: MIT
"""A session as a desktop gives assistive technology: an X server, a session bus that starts no
service on demand, the accessibility bus launcher and the registry started here, and
accessibility switched on. Every service is one the session started, whatever this machine has
installed; their settings stay in memory. Needs the distribution's Python (GObject
introspection)."""

import os
import re
import subprocess

from gi.repository import Gio, GLib

from kestrova_e2e import TIMEOUT, Display, wait_for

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

# Qt's own, from Qt 6.8 on: a client still asks about a control of a window that has closed (the
# message box, the file dialog), which Qt has deleted with it. Orca does so, and so does a test's
# own client that polls for the window to close.
QT_GONE_CONTROL_NOISE = re.compile(r'^qt\.accessibility\.atspi: Could not find accessible on '
                                   r'path: "/org/a11y/atspi/accessible/[0-9]+"$')


def kestrova_stderr(kestrova, *noise):
    """Kestrova's standard error less the lines of Qt's that say nothing about Kestrova: the
    one above, and those that the patterns in noise match whole."""
    patterns = (QT_BUS_ADDRESS_NOISE, *noise)
    return "".join(line for line in kestrova.stderr().splitlines(keepends=True)
                   if not any(p.match(line.rstrip("\n")) for p in patterns))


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

    def __init__(self, window_manager=False):
        super().__init__(window_manager=window_manager)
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


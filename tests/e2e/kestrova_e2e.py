# SPDX-License-Identifier: MIT
"""Drives Kestrova on a private Xvfb: real pointer and keyboard input through xdotool, window
properties through xwininfo and xprop, screenshots through ImageMagick's import, close requests
and frames through e2e_tool."""

import configparser
import glob
import json
import os
import re
import secrets
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# The picture table, the windows' places and the fields' first texts, read from their one home
# in the program's source.
SOURCE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.append(os.path.join(SOURCE_ROOT, "tools"))
import picture_table  # noqa: E402


def _design(path):
    with open(os.path.join(SOURCE_ROOT, path), encoding="utf-8") as f:
        return json.load(f)


_TOOLBAR_DESIGN = _design("toolbar/ToolbarWindow.json")
_SETTINGS_DESIGN = _design("settings/SettingsWindow.json")

PROGRAM = os.environ.get("KESTROVA_PROGRAM", "")
TOOL = os.environ.get("KESTROVA_E2E_TOOL", "")
# A program that shows a window and says whether it got the focus.
FOCUS_PROBE = os.environ.get("KESTROVA_FOCUS_PROBE", "")
# A program that drags the files its arguments name when pressed, as a file manager does.
DRAG_SOURCE = os.environ.get("KESTROVA_DRAG_SOURCE", "")
# A program that shows a window through SDL 2, as games do.
SDL_WINDOW = os.environ.get("KESTROVA_SDL_WINDOW", "")
PICTURES = os.environ.get("KESTROVA_SOURCE_PICTURES", "")
TIMEOUT = 15.0

INITIAL_PATH = _SETTINGS_DESIGN["pathPrompt"]

PICTURE_FILES = picture_table.picture_files()
ALL_PICTURES = sorted(glob.glob(os.path.join(PICTURES, "*.*")))
# The AppStream component id, which also names the desktop entry.
APP_ID = "org.kestrova.Kestrova"

# Client areas of the settings windows, slot 1 to 6.
SETTINGS_AREAS = {slot: tuple(window["place"])
                  for slot, window in enumerate(_SETTINGS_DESIGN["windows"], start=1)}
SLOTS = sorted(SETTINGS_AREAS)  # top to bottom
TOOLBAR_AREA = tuple(_TOOLBAR_DESIGN["place"])
TOOLBAR_TITLE = "Kestrova"
PICTURE_SIZE = (119, 39)  # the frame each slot's picture is scaled into, in layout pixels
# The program dialog's title, as a pattern for Kestrova.window.
FILE_DIALOG = "Find File\\.\\.\\."
# A slot's menu, its one item "Start with a &file…", and the dialog that item opens, by their
# object names, as the widget tests know them.
SLOT_MENU = "SlotMenu"
START_WITH_FILE = "StartWithFile"
START_WITH_FILE_DIALOG = "StartWithFileDialog"


def start_with_file_title(slot):
    """The title of the dialog whose chosen files start slot k's program."""
    return f"Start Slot {slot} with a File"

# Points to click, in layout pixels from the window's top-left corner (Kestrova.click scales them).
BROWSE_BUTTON_AT = (140, 12)  # the settings window's ">>", which opens "Find File..."
NAME_FIELD_AT = (76, 36)  # the settings window's emulator name field
OK_BUTTON_AT = (76, 68)  # the settings window's "&OK"


def empty_slot_message(slot, path=INITIAL_PATH):
    """What Kestrova says when a slot whose program was never chosen is started: path is the
    path field's prompt, or what a cancelled first browse left there."""
    return (f'Cannot start the program "{path}" of slot {slot}:\n'
            "No such file or directory.\n"
            f'Choose the program of slot {slot} with its settings button, ">>" '
            f'("Slot {slot} settings").')


def slot_picture_at(slot):
    """Slot k's picture on the toolbar, left of its ">>": the point that starts its program."""
    return (40, 20 + 40 * (slot - 1))


def slot_settings_button_at(slot):
    """Slot k's ">>" on the toolbar, which opens its settings window."""
    return (108, 32 + 40 * (slot - 1))


def slot_picture_area(slot):
    """The part of slot k's picture that its ">>" leaves in view: x, y, width, height."""
    return (1, 40 * (slot - 1) + 1, 95, 39)


def wait_for(condition, what, timeout=TIMEOUT):
    """Polls condition until it gives a true value, which it returns; fails with `what`."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.05)


STARTUP_FIELD = re.compile(r' ([A-Z_]+)=("(?:[^"\\]|\\.)*"|[^" ]*)')


def startup_message(line):
    """A startup notification message as its kind ("new", "remove", ...) and its fields, quotes
    and backslashes taken off the values."""
    kind, _, rest = line.partition(":")
    fields, at = {}, 0
    while at < len(rest):
        field = STARTUP_FIELD.match(rest, at)
        if not field or field[1] in fields:
            raise AssertionError(f"not a startup notification message: {line!r}")
        value = field[2]
        if value.startswith('"'):
            value = re.sub(r"\\(.)", r"\1", value[1:-1])
        fields[field[1]] = value
        at = field.end()
    return kind, fields


def write_program(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


def recorder(path):
    """A program that records its start: its own path, folder and arguments, one line each run,
    and, before that line, the environment of the run."""
    # env by its full path: a test may start the recorder with a PATH of its own.
    write_program(path, '/usr/bin/env -0 >"$KESTROVA_E2E_LOG.env"\n'
                        'printf "%s|%s|%s\\n" "$0" "$PWD" "$*" >>"$KESTROVA_E2E_LOG"\n')
    return path


def read_environment(path):
    """Variables from a file of NUL-terminated NAME=value entries, as `env -0` writes them."""
    with open(path, "rb") as f:
        entries = f.read().decode(errors="replace").split("\0")
    return dict(entry.split("=", 1) for entry in entries if "=" in entry)


# The window managers a test can run, with what the tests expect of each, by the name of its test
# class: "Openbox", "KWin".
WINDOW_MANAGERS = configparser.ConfigParser(interpolation=None)
WINDOW_MANAGERS.read(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                  "window_managers.ini"))

# kwin draws no frames without a decoration plugin; Plasma's default is Breeze.
KWIN_DECORATION = """[org.kde.kdecoration2]
library=org.kde.breeze
theme=Breeze
"""
# The tests' input is X11's test input, which XWayland delivers itself. kwin 6.1 and later hand
# XWayland a libei socket of their EIS plugin, and it then sends that input through kwin, which
# in testing's kwin 6.7 loses clicks now and then: the session runs without the plugin.
KWIN_WAYLAND_RC = KWIN_DECORATION + """
[Plugins]
eisEnabled=false
"""
KWINRC = KWIN_DECORATION + """
[Compositing]
Enabled=false
"""
# The environment variable that marks every process a test session starts, and only those:
# the session ends them, and no one else's.
SESSION_MARK = "KESTROVA_E2E_SESSION"
# The actions a window manager allows on a window of fixed size, and on the sizable one.
FIXED = {"allowed": {"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE"},
         "refused": {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                     "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_FULLSCREEN"}}
SIZABLE = {"allowed": {"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE",
                       "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                       "_NET_WM_ACTION_MAXIMIZE_VERT"},
           "refused": set()}


class CannotRead:
    """What a session cannot show the test (mutter's pointer), apart from None, "not known"."""

    def __repr__(self):
        return "CANNOT_READ"


CANNOT_READ = CannotRead()


class Display:
    """A private Xvfb, a private runtime folder and home, and, as a desktop session has, a
    private session bus (bus=False gives a bare X session). window_manager names one of
    WINDOW_MANAGERS (True: Openbox) to run on it. Everything it starts carries its mark."""

    SCREEN = (2560, 1600)

    def __init__(self, window_manager=False, bus=True):
        self._make_folders()
        try:
            self._start_xvfb()
            if bus:
                self._start_bus()
            if window_manager:
                self._start_window_manager("Openbox" if window_manager is True else window_manager)
        except BaseException:
            self.stop()
            raise

    def _make_folders(self):
        self.folder = tempfile.TemporaryDirectory(prefix="kestrova-e2e-")
        self.root = self.folder.name
        self.runtime = os.path.join(self.root, "runtime")
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.home)
        self.processes = []
        self.bus = None
        self.mark = f"{SESSION_MARK}={secrets.token_hex(8)}"  # NAME=value, as env() sets it

    def _start_announcing(self, command, env=None, stdout=subprocess.DEVNULL):
        """Starts a server that writes one line to the descriptor its command names once it
        accepts connections (command is given that descriptor), and gives that line."""
        read_end, write_end = os.pipe()
        server = subprocess.Popen(command(write_end), pass_fds=[write_end], env=env,
                                  stdout=stdout, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        self.processes.append(server)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            line = announced.readline().strip()
        if not line:
            raise RuntimeError(f"{command(write_end)[0]} did not start")
        return line

    def _start_xvfb(self):
        # Xvfb writes the display number it found free.
        self.name = ":" + self._start_announcing(lambda fd: [
            "Xvfb", "-displayfd", str(fd), "-nolisten", "tcp", "-noreset",
            "-screen", "0", "{}x{}x24".format(*self.SCREEN)])

    def _start_bus(self):
        self.bus = self._start_announcing(lambda fd: [
            "dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
            f"--address=unix:path={os.path.join(self.runtime, 'bus')}",
            f"--print-address={fd}"], env=self.env())

    def desktop_environment(self, name, kwinrc=None, **extra):
        """The folder and environment of the desktop's own program name: its settings (kwinrc,
        if given, as KWin's) and caches stay in folders of its own, apart from Kestrova's home."""
        folder = os.path.join(self.root, name)
        config = os.path.join(folder, "config")
        os.makedirs(config)
        if kwinrc:
            with open(os.path.join(config, "kwinrc"), "w") as f:
                f.write(kwinrc)
        # The pointer theme is the test's: openbox's busy pointer is the theme's left_ptr_watch,
        # which Adwaita 46 and later lack, and then it shows the plain arrow.
        return folder, self.env(
            XDG_CONFIG_HOME=config, XDG_CACHE_HOME=os.path.join(folder, "cache"),
            XDG_DATA_HOME=os.path.join(folder, "data"), NO_AT_BRIDGE="1",
            XCURSOR_THEME="DMZ-White", **extra)

    def _start_window_manager(self, name):
        command = shlex.split(WINDOW_MANAGERS[name]["command"])
        folder, env = self.desktop_environment(
            name, KWINRC if command[0] == "kwin_x11" else None, GSETTINGS_BACKEND="memory",
            QT_QPA_PLATFORM="xcb")
        self.window_manager_log = os.path.join(folder, "log")
        with open(self.window_manager_log, "wb") as log:
            self.processes.append(subprocess.Popen(
                command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, start_new_session=True))
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.x("xprop", "-root"),
                 f"{name} to manage the screen", timeout=30)

    def env(self, **extra):
        """The environment a program gets in this session, with extra on top (None removes one)."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.name,
            "XDG_RUNTIME_DIR": self.runtime,
            "HOME": self.home,
            "LANG": "C.UTF-8",
            SESSION_MARK: self.mark.split("=", 1)[1],
        }
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        # The sanitizer build's settings (leak suppressions) reach the programs under test.
        env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
        env.update(extra)
        # A variable given as None is one the program must not have.
        return {k: v for k, v in env.items() if v is not None}

    def x(self, *command, check=True):
        """Runs an X utility against this display and gives its output."""
        done = subprocess.run(command, env=self.env(), capture_output=True, text=True,
                              timeout=TIMEOUT)
        if check and done.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed: {done.stderr.strip()}")
        return done.stdout

    def stop(self):
        """Kills what this display started, last started first, then whatever else carries its
        mark (what those started), and removes its folders."""
        for process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        self.processes = []
        end_processes(self.mark)
        self.folder.cleanup()

    def screen_size(self):
        """The screen's width and height, as the X server gives them."""
        info = self.x("xwininfo", "-root")
        return tuple(int(re.search(rf"^\s*{field}: (\d+)$", info, re.M)[1])
                     for field in ("Width", "Height"))

    def startup_messages(self):
        """Starts listening to the startup notification messages sent to the root window, as a
        window manager does, until the display stops. Gives a function that gives the messages
        sent since, each as its sender's window and its line."""
        path = os.path.join(self.root, f"startup-messages-{len(self.processes)}")
        with open(path, "wb") as heard:
            self._start_announcing(lambda fd: [TOOL, "startup-messages", str(fd)],
                                   env=self.env(), stdout=heard)

        def lines():
            with open(path, encoding="utf-8", errors="replace") as f:
                heard = f.read().split("\n")[:-1]  # whole lines only
            return [(int(sender, 16), message) for sender, message in
                    (line.split(" ", 1) for line in heard)]
        return lines

    # Windows

    def visible_windows(self, pid, name):
        """The viewable windows of process pid whose whole title matches the pattern name."""
        found = self.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                       f"^{name}$", check=False)
        return [int(w) for w in found.split()]

    def geometry(self, window):
        """Client area on the screen and map state."""
        info = self.x("xwininfo", "-id", str(window))
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        area = tuple(int(fields[k]) for k in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        return area, fields["Map State"]

    def is_mapped(self, window):
        """Whether the window is shown: not if hidden or gone (Qt may destroy a closed dialog's)."""
        info = self.x("xwininfo", "-id", str(window), check=False)
        return "Map State: IsViewable" in info

    def properties(self, window):
        """The window's X properties, as xprop lists them."""
        return self.x("xprop", "-id", str(window))

    def frame(self, window):
        """The window manager's frame around the window (its top-level ancestor), or None."""
        return int(self.x(TOOL, "frame", str(window)).strip() or 0) or None

    def frame_extents(self, window):
        """The window manager's frame around the window: left, right, top, bottom."""
        found = self.x("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
        if "=" not in found:
            return (0, 0, 0, 0)
        return tuple(int(n) for n in found.split("=", 1)[1].split(","))

    def allowed_actions(self, window):
        """The actions the window manager allows on the window (_NET_WM_ALLOWED_ACTIONS)."""
        for line in self.properties(window).splitlines():
            if line.startswith("_NET_WM_ALLOWED_ACTIONS"):
                return set(line.split(" = ", 1)[1].split(", "))
        return set()

    def user_time(self, window):
        """The window's time of the user's last key press there, 0 before the first."""
        found = self.x("xprop", "-id", str(window), "_NET_WM_USER_TIME")
        return int(found.split("=")[1]) if "=" in found else 0

    def focused_window(self):
        """The window that has the keyboard focus."""
        return int(self.x("xdotool", "getwindowfocus", check=False).strip() or 0)

    def assert_focused(self, test, window, what):
        """Waits until the window has the keyboard focus; the test fails if it does not."""
        try:
            wait_for(lambda: self.focused_window() == window, f"{what} to get the focus",
                     timeout=5)
        except AssertionError:
            test.fail(f"{what} does not have the keyboard focus "
                      f"(window {self.focused_window():#x} has it)")

    def focus(self, window):
        """Gives the window the keyboard focus, which nothing else does without a window manager."""
        self.x("xdotool", "windowfocus", "--sync", str(window))

    def activate(self, window):
        """Asks the window manager to activate the window, as a taskbar, a pager or Alt+Tab do."""
        self.x("xdotool", "windowactivate", "--sync", str(window))

    def go_to(self, window):
        """The user clicks the window: the window manager gives it the focus."""
        self.click(window, 120, 60)

    def close(self, window, through_window_manager=False):
        """Asks the window to close as its close box does, or asks the window manager to."""
        self.x(TOOL, "close", *(["--wm"] if through_window_manager else []), str(window))

    # Input

    def click(self, window, x, y, repeat=1):
        """Clicks the left button repeat times at x, y of the window, in device pixels, once the
        window shows there, as a user clicks what they see."""
        self.x("xdotool", "mousemove", "--window", str(window), str(x), str(y))
        # A window manager can leave a window just closed, or its frame, on the screen for a
        # moment; a click on it would be lost.
        top = self.frame(window) or window
        try:
            wait_for(lambda: self.under_pointer() == top, "the window", timeout=5)
        except AssertionError:
            raise AssertionError(f"window {window:#x} does not show at {x}, {y}: top-level window "
                                 f"{self.under_pointer():#x} does, not {top:#x}") from None
        self.x("xdotool", "click", "--repeat", str(repeat), "--delay", "80", "1")

    def drag(self, window, x, y, onto, to_x, to_y, before_drop=None, steps=8):
        """Presses the left button at x, y of window, moves in steps to to_x, to_y of window onto
        as a user drags, calls before_drop there, and lets go."""
        self.move_pointer(window, x, y)
        wait_for(lambda: self.under_pointer() == (self.frame(window) or window), "the window",
                 timeout=5)
        (from_x, from_y, _, _), _ = self.geometry(window)
        (onto_x, onto_y, _, _), _ = self.geometry(onto)
        start, end = (from_x + x, from_y + y), (onto_x + to_x, onto_y + to_y)
        self.x("xdotool", "mousedown", "1")
        for step in range(1, steps + 1):
            # XDND answers each position before the next counts: a user's pace.
            time.sleep(0.05)
            self.move_pointer(x=round(start[0] + (end[0] - start[0]) * step / steps),
                              y=round(start[1] + (end[1] - start[1]) * step / steps))
        time.sleep(0.2)
        if before_drop:
            before_drop()
        self.x("xdotool", "mouseup", "1")

    def under_pointer(self):
        """The top-level window under the pointer (a frame, where the window manager makes them);
        0 for none."""
        return int(self.x(TOOL, "under-pointer"))

    def move_pointer(self, window=None, x=0, y=0):
        """Moves the pointer to x, y of the window, or of the screen."""
        self.x("xdotool", "mousemove", *(["--window", str(window)] if window else []), str(x),
               str(y))

    def pointer_over(self, window=None, x=0, y=0):
        """The cursor the pointer shows at x, y of window, or over the desktop where no window
        is (the screen's bottom right corner), as e2e_tool gives it."""
        if window is None:
            width, height = self.screen_size()
            self.move_pointer(x=width - 20, y=height - 20)
            wait_for(lambda: self.under_pointer() == 0, "the pointer over the desktop")
        else:
            self.move_pointer(window, x, y)
        return self.x(TOOL, "cursor").strip()

    def key(self, *keys):
        """Keys as the user types them, to whichever window has the focus: "Tab", "alt+4"."""
        self.x("xdotool", "key", "--delay", "40", *keys)

    def type(self, text, delay=5):
        """Types text to whichever window has the focus, a key each delay milliseconds."""
        self.x("xdotool", "type", "--delay", str(delay), text)

    def type_in(self, window, text):
        """Types text into window, which has the focus, at a user's pace; gives the time of its
        last key press."""
        before = self.user_time(window)
        self.type(text, delay=50)
        return wait_for(lambda: (lambda t: t != before and t)(self.user_time(window)),
                        f"the typing to reach window {window:#x}")

    def type_into(self, window, text, enter=False, field=None, focus=True):
        """Types text over the focused field's text, or over the field at point `field`.

        focus=False types to whichever window the window manager gave the focus."""
        # Without a window manager nothing gives the window the keyboard focus.
        if focus:
            self.focus(window)
        if field:
            self.click(window, *field)
        self.key("ctrl+a")
        self.type(text)
        if enter:
            self.key("Return")

    def accept_path(self, dialog, path, focus=True):
        """Types path into the file dialog and presses Enter at once, as a quick typist does.

        Qt's file dialog, while it is still reading folders, can lose such a path and the Enter
        after it (seen in the slow sanitizer build: the field then held the file name alone and
        the dialog stayed open); as a user would, this then types the path once more."""
        for attempt, timeout in enumerate((10, TIMEOUT)):
            self.type_into(dialog, path, enter=True, focus=focus)
            try:
                return wait_for(lambda: not self.is_mapped(dialog),
                                "the file dialog to accept the path", timeout=timeout)
            except AssertionError:
                if attempt == 1:
                    raise

    # Screenshots

    def screenshot(self, window):
        """The window's pixels as ImageMagick's import reads them from the screen."""
        ppm = subprocess.run(["import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"],
                             env=self.env(), capture_output=True, check=True,
                             timeout=TIMEOUT).stdout
        return Image.from_ppm(ppm)


class WaylandSession(Display):
    """A Wayland session as GNOME gives a program: its compositor, mutter, headless on one
    monitor, with XWayland and a session bus; WAYLAND_DISPLAY, DISPLAY, XAUTHORITY
    and XDG_SESSION_TYPE=wayland set. The X utilities of Display work on XWayland's windows."""

    WAYLAND_NAME = "wayland-kestrova"  # a socket in the private runtime folder
    SCREEN = (1600, 1200)

    def __init__(self):
        self._make_folders()
        self.name, self.session, self.waiter = None, {}, None  # known once the compositor runs
        try:
            self._start_bus()
            self._start_compositor()
        except BaseException:
            self.stop()
            raise

    def compositor(self, waiter):
        """The compositor's name, command and environment. The command runs waiter, with the
        session's variables, once Wayland and XWayland accept clients, and ends the session
        cleanly (its X sockets and locks gone) when waiter ends."""
        return "mutter", ["mutter", "--headless", "--wayland",
                          "--virtual-monitor", "{}x{}".format(*self.SCREEN),
                          "--wayland-display", self.WAYLAND_NAME, "--", waiter], \
            self.env(MUTTER_DEBUG="startup,focus")

    def _start_compositor(self):
        ensure_x11_socket_folder()
        report = os.path.join(self.root, "session")
        waiter = os.path.join(self.root, "waiter")
        write_program(waiter, f'{{ env -0; printf "KESTROVA_E2E_WAITER=%s" $$; }} '
                              f'>{shlex.quote(report)}.part && '
                              f'mv {shlex.quote(report)}.part {shlex.quote(report)} && '
                              'exec sleep infinity\n')
        name, command, env = self.compositor(waiter)
        self.log = os.path.join(self.root, f"{name}.log")
        with open(self.log, "wb") as log:
            self.compositor_process = compositor = subprocess.Popen(
                command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)
        self.processes.append(compositor)
        wait_for(lambda: os.path.exists(report) or compositor.poll() is not None,
                 f"{name} to start its session", timeout=60)
        if not os.path.exists(report):
            with open(self.log, errors="replace") as log:
                raise RuntimeError(f"{name} did not start:\n" + log.read()[-2000:])
        session = read_environment(report)
        self.waiter = int(session["KESTROVA_E2E_WAITER"])
        self.name = session["DISPLAY"]
        self.session = {"WAYLAND_DISPLAY": session["WAYLAND_DISPLAY"],
                        "XAUTHORITY": session.get("XAUTHORITY"), "XDG_SESSION_TYPE": "wayland"}

    def env(self, **extra):
        return super().env(**{**self.session, **extra})

    def go_to(self, window):
        # A pager's request: the compositor takes the pointer from its own input devices, not
        # from XWayland's test input, so a click does not give the window the focus.
        self.activate(window)

    def stop(self):
        if self.waiter:
            # The compositor's own way out: the command it runs ends.
            try:
                os.kill(self.waiter, signal.SIGTERM)
                self.compositor_process.wait(timeout=TIMEOUT)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
            self.waiter = None
        super().stop()


class KWinWaylandSession(WaylandSession):
    """A Wayland session as KDE Plasma gives a program: its compositor, kwin_wayland, on a
    virtual screen, with XWayland, Breeze's frames and a session bus."""

    def compositor(self, waiter):
        # Not KDE_FULL_SESSION with KDE_SESSION_VERSION: kwin 6.3 crashes at start with both
        # where Plasma's Qt integration is not installed.
        folder, env = self.desktop_environment(
            "kwin", KWIN_WAYLAND_RC, XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_TYPE="wayland",
            QT_QPA_PLATFORM=None)
        # Debian's kwin_wayland carries a file capability (cap_sys_resource), which a sandbox
        # may refuse to run: a plain copy runs. It keeps the name, as KWin's Qt platform plugin
        # loads only into a program called kwin_wayland.
        program = os.path.join(folder, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), program)
        return "kwin_wayland", [program, "--virtual", "--xwayland",
                                "--socket", self.WAYLAND_NAME,
                                "--width", str(self.SCREEN[0]), "--height", str(self.SCREEN[1]),
                                "--exit-with-session", waiter], env

    def _start_compositor(self):
        super()._start_compositor()
        # XWayland 23.1 and later try libei at the first test input, and lose that input when
        # there is none: a press and a key on the bare desktop go first, before any test's click.
        self.x("xdotool", "mousemove", "0", "0", "click", "1")
        self.x("xdotool", "key", "shift")


def ensure_x11_socket_folder():
    """XWayland needs /tmp/.X11-unix as a desktop's start-up makes it: everyone's, sticky."""
    path = "/tmp/.X11-unix"
    try:
        os.mkdir(path)
    except FileExistsError:
        pass
    if os.stat(path).st_mode & 0o7777 != 0o1777:
        os.chmod(path, 0o1777)


class Image:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    @staticmethod
    def from_ppm(ppm):
        magic, width, height, maximum, pixels = ppm.split(maxsplit=4)
        if magic != b"P6" or maximum != b"255":
            raise AssertionError(f"not an 8-bit binary PPM: {ppm[:20]!r}")
        width, height = int(width), int(height)
        return Image(width, height,
                     [pixels[3 * width * y: 3 * width * (y + 1)] for y in range(height)])

    def pixel(self, x, y):
        return tuple(self.rows[y][3 * x: 3 * x + 3])

    def crop(self, x, y, width, height):
        return Image(width, height, [r[3 * x: 3 * (x + width)] for r in self.rows[y: y + height]])

    def distance(self, other):
        """Mean absolute difference per colour channel, 0 to 255."""
        assert (self.width, self.height) == (other.width, other.height)
        total = sum(abs(a - b) for ra, rb in zip(self.rows, other.rows) for a, b in zip(ra, rb))
        return total / (3 * self.width * self.height)

    def scaled_twice(self):
        """Each pixel doubled in both directions, as a picture blown up without new detail."""
        rows = []
        for row in self.rows:
            wide = bytearray(6 * self.width)
            for x in range(self.width):
                wide[6 * x: 6 * x + 6] = row[3 * x: 3 * x + 3] * 2
            rows += [bytes(wide)] * 2
        return Image(2 * self.width, 2 * self.height, rows)

    def colours(self):
        return {bytes(r[i: i + 3]) for r in self.rows for i in range(0, len(r), 3)}


def scaled_picture(path, width, height):
    """The picture file as Qt's smooth scaling gives it at width x height."""
    ppm = subprocess.run([TOOL, "scaled", path, str(width), str(height)], capture_output=True,
                         check=True, timeout=TIMEOUT).stdout
    return Image.from_ppm(ppm)


class Kestrova:
    """One run of the program under test, its standard error kept in a file. What it starts
    inherits its environment: the run's log names those processes, and its stop ends them."""

    def __init__(self, display, program=None, scale=1, on_x11=True, arguments=(), **env):
        self.display = display
        self.scale = scale  # device pixels per pixel of the layout
        self.folder = tempfile.mkdtemp(prefix="run-", dir=display.root)
        self.stderr_path = os.path.join(self.folder, "stderr")
        self.log = os.path.join(self.folder, "started")
        self.focus_log = os.path.join(self.folder, "focus")
        self.mark = f"KESTROVA_E2E_LOG={self.log}"
        self.environment = display.env(KESTROVA_E2E_LOG=self.log,
                                       KESTROVA_E2E_FOCUS_LOG=self.focus_log,
                                       QT_SCALE_FACTOR=str(scale), **env)
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                [program or PROGRAM, *arguments], cwd=self.folder, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True,
                env=self.environment)
        # A native Wayland window is no X window: the caller looks for it in its own way.
        self.toolbar = self.window(TOOLBAR_TITLE) if on_x11 else None
        self._settings = {}

    def click(self, window, x, y, repeat=1):
        """Clicks at x, y of the window in layout pixels, scaled to device pixels for this run."""
        self.display.click(window, self.scale * x, self.scale * y, repeat)

    def window(self, title):
        """Waits for a viewable window of this run's whose title matches title; gives the first."""
        return self.other_window(title, besides=())

    def other_window(self, title, besides):
        """Waits for a window as window() does, but one not in besides; gives it."""
        def found():
            return [w for w in self.display.visible_windows(self.process.pid, title)
                    if w not in besides][:1]
        try:
            return wait_for(found, f'window "{title}"')[0]
        except AssertionError as timeout:
            raise AssertionError(f"{timeout}\n{self.describe()}") from None

    def describe(self):
        """What a failed wait leaves to go on: this run's windows, the pointer, the end of
        Kestrova's standard error."""
        windows = self.display.x("xdotool", "search", "--all", "--pid", str(self.process.pid),
                                 "--name", ".", check=False).split()
        lines = [f"window {int(w):#x}: "
                 f"{self.display.x('xdotool', 'getwindowname', w, check=False).strip()!r}, "
                 f"{'viewable' if self.display.is_mapped(int(w)) else 'not viewable'}"
                 for w in windows]
        pointer = self.display.x("xdotool", "getmouselocation", check=False).strip()
        lines.append(f"pointer: {pointer}")
        lines.append(f"focus: {self.display.focused_window():#x}")
        state = "running" if self.process.poll() is None else f"ended ({self.process.returncode})"
        lines.append(f"Kestrova {state}; its standard error ends:\n{self.stderr()[-1500:]}")
        return "\n".join(lines)

    def stderr(self):
        """What Kestrova has written to its standard error so far."""
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def started(self):
        """Records of the programs started so far: (program, folder, arguments)."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [tuple(line.rstrip("\n").split("|")) for line in f]

    def started_environment(self):
        """The environment of the program started last."""
        return read_environment(self.log + ".env")

    def focus_reports(self):
        """What the focus probes Kestrova started said: (window, "focused" or "not focused")."""
        if not os.path.exists(self.focus_log):
            return []
        with open(self.focus_log) as f:
            return [tuple(line.rstrip("\n").split(" ", 1)) for line in f]

    def stop(self):
        """Kills Kestrova if it still runs, and waits for its end; then the programs it started
        that still run (a wrapper waiting for a file a failed test never made)."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        end_processes(self.mark)

    # Toolbar

    def open_settings(self, slot):
        """Clicks slot k's ">>" on the toolbar and waits for its settings window, which it gives."""
        self.click(self.toolbar, *slot_settings_button_at(slot))
        return self.settings_window(slot)

    def settings_window(self, slot):
        """Waits for slot k's settings window to show; gives it."""
        window = self.window(f"Settings \\(No. {slot}\\)")
        self._settings[slot] = window
        return window

    def message_box(self):
        """Waits for a message box of Kestrova's, a window titled as the toolbar; gives it."""
        return self.other_window(TOOLBAR_TITLE, {self.toolbar})

    def click_picture(self, slot, repeat=1):
        """Clicks slot k's picture on the toolbar, repeat times, as a user starts its program."""
        self.click(self.toolbar, *slot_picture_at(slot), repeat)

    def slot_shown(self, slot):
        """What slot k shows of its picture now, left of its ">>", in device pixels."""
        area = (self.scale * v for v in slot_picture_area(slot))
        return self.display.screenshot(self.toolbar).crop(*area)

    def picture_distances(self, slot, pictures):
        """How far the picture slot k shows is from each picture file scaled into its frame.

        Only the part left of the ">>" button counts: the button lies in front of the picture."""
        shown = self.slot_shown(slot)
        width, height = shown.width, shown.height
        frame_width, frame_height = (self.scale * v for v in PICTURE_SIZE)
        return {os.path.basename(p):
                shown.distance(scaled_picture(p, frame_width, frame_height)
                               .crop(0, 0, width, height))
                for p in pictures}

    def check_shows(self, test, slot, picture):
        """Slot k shows the picture file named picture, and no other shipped picture comes close."""
        def closest():
            distances = self.picture_distances(slot, ALL_PICTURES)
            best = min(distances, key=distances.get)
            return best == picture and distances[best] < 4 and distances
        distances = wait_for(closest, f"slot {slot} to show {picture}")
        others = [d for name, d in distances.items() if name != picture]
        test.assertGreater(min(others), 15,
                           f"the pictures are too alike to tell apart: {distances}")

    # Settings window

    def browse(self, settings):
        """Clicks the settings window's ">>" and waits for a new "Find File..." dialog; gives it."""
        besides = set(self.display.visible_windows(self.process.pid, FILE_DIALOG))
        self.click(settings, *BROWSE_BUTTON_AT)
        return self.other_window(FILE_DIALOG, besides)

    def choose(self, slot, program, name):
        """In slot k's open settings window, picks program through "Find File..." and types name."""
        settings = self._settings[slot]
        dialog = self.browse(settings)
        # Enter at once, as a quick typist does: the file name's completion list, which opens
        # when the folder has been read, must not outlive the dialog and take the typing below.
        self.display.accept_path(dialog, program)
        self.display.type_into(settings, name, field=tuple(self.scale * v for v in NAME_FIELD_AT))

    def confirm(self, slot):
        """Clicks "&OK" in slot k's settings window and waits until it is gone, frame and all."""
        settings = self._settings[slot]
        frame = self.display.frame(settings)
        self.click(settings, *OK_BUTTON_AT)
        # Gone from the screen, frame and all: the window manager takes the frame down after
        # Kestrova hides the window (mutter 48 some 100 ms later on a busy machine), and until
        # then the frame takes the clicks on what it covers (slot 6's ">>" under its title bar).
        wait_for(lambda: not self.display.is_mapped(settings)
                 and not (frame and self.display.is_mapped(frame)),
                 f"settings window {slot} to hide")

    def set_up(self, slot, program, name):
        """Gives slot k a program and emulator name as a user does: ">>", "Find File...", "&OK"."""
        self.open_settings(slot)
        self.choose(slot, program, name)
        self.confirm(slot)

    def check_keyboard_alone(self, test, close_key=True):
        """After each way out of a settings window, and after a failure message, the toolbar has
        the focus, on the ">>" the user came from: Return or Space there opens that slot's window
        again. Alt and a slot's number start it, as a click does.

        close_key=False asks the window manager to close the window where its own key (Alt+F4)
        does not reach it: mutter takes keys from its own input devices, not from XWayland's test
        input, and kwin 6 from a service of Plasma's."""
        display = self.display
        key = display.key

        def back_on(slot, what):
            display.assert_focused(test, self.toolbar, f"the toolbar after {what}")
            key("Return")
            return self.settings_window(slot)

        settings = self.open_settings(3)  # the one click: the keyboard takes it from here
        display.assert_focused(test, settings, "settings window 3")
        ways_out = [("Escape", lambda: key("Escape")), ("Return on OK", lambda: key("Return")),
                    ("the window manager's close", lambda: key("alt+F4") if close_key else
                     display.close(settings, through_window_manager=True))]
        for what, leave in ways_out:
            with test.subTest(way_out=what):
                leave()
                wait_for(lambda: not display.is_mapped(settings),
                         f"{what} to hide settings window 3")
                # Closed, Qt's window is gone: the window shown again is a new X window.
                settings = back_on(3, what)
                display.assert_focused(test, settings, f"settings window 3 after {what}")
        key("Escape")
        display.assert_focused(test, self.toolbar, "the toolbar")

        # Tab walks the ">>" buttons; a failed start's message gives the focus back when it
        # closes.
        key("Tab", "alt+2")
        box = self.message_box()
        display.assert_focused(test, box, "the message box")
        key("Return")
        wait_for(lambda: not display.is_mapped(box), "Return to close the message box")
        settings4 = back_on(4, "the message box")
        key("Escape")
        wait_for(lambda: not display.is_mapped(settings4), "Escape to hide settings window 4")
        test.assertIn(f"kestrova: {empty_slot_message(2)}\n", self.stderr())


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


def window_manager_classes(checks, module):
    """One test class of module per window manager of WINDOW_MANAGERS, named as it is there: the
    checks on an X server of its own with that window manager, and what they expect of it."""
    classes = {}
    for name in WINDOW_MANAGERS.sections():
        expected = {key: WINDOW_MANAGERS.getboolean(name, key)
                    for key in WINDOW_MANAGERS[name] if key != "command"}
        classes[name] = type(name, (OwnDisplay, checks, unittest.TestCase),
                             {"window_manager": name, "__module__": module, **expected})
    return classes


def processes(*files):
    """Each process's id with the NUL-separated entries of the named /proc files ("cmdline",
    "environ"), in that order; a process that ends meanwhile or keeps one of them closed is left
    out. Only the named files are read: another user's environ is closed, its cmdline is not."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            entries = []
            for name in files:
                with open(f"/proc/{pid}/{name}", "rb") as f:
                    entries.append(f.read().split(b"\0"))
        except OSError:
            continue
        yield (int(pid), *entries)


def marked_processes(mark):
    """Processes whose environment holds mark, a whole NAME=value entry; none for an empty mark.
    Another user's processes keep their environment closed, and are never among them."""
    if not mark:
        return []
    entry = mark.encode()
    return [pid for pid, environment in processes("environ") if entry in environment]


def end_processes(mark):
    """Kills the processes that carry mark until none is left: one may start another meanwhile."""
    def ended():
        for pid in marked_processes(mark):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        # A killed process shows its environment until it has ended (a zombie shows none).
        return not marked_processes(mark)
    wait_for(ended, f"the processes marked {mark} to end")


def live_processes(path):
    """Processes whose command line names path; none for an empty path, which every command
    line holds (a test run by hand without its environment would otherwise end them all)."""
    if not path:
        return []
    return [pid for pid, command in processes("cmdline") if path.encode() in command]


# An installed Kestrova, below a prefix such as /usr

def program_files(manual_page="kestrova.1"):
    """What installing Kestrova puts below its prefix."""
    return (["bin/kestrova", "libexec/kestrova/kestrova-relay",
             f"share/applications/{APP_ID}.desktop",
             "share/icons/hicolor/32x32/apps/kestrova.png", f"share/man/man1/{manual_page}",
             f"share/metainfo/{APP_ID}.metainfo.xml"]
            + [f"share/kestrova/{name}" for name in PICTURE_FILES])


def files_below(folder):
    """Every file below folder, as sorted paths relative to it."""
    return sorted(os.path.relpath(os.path.join(parent, name), folder)
                  for parent, _, names in os.walk(folder) for name in names)


def check_desktop_entry(test, prefix):
    """The desktop entry passes desktop-file-validate, starts kestrova, plainly or remembering its
    slots, and names an icon of the hicolor theme that is a 32x32 PNG."""
    entry = os.path.join(prefix, f"share/applications/{APP_ID}.desktop")
    checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    test.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(entry)
    fields = dict(parser["Desktop Entry"])
    test.assertTrue(fields.pop("Comment"))
    for key, value in {"Type": "Application", "Name": "Kestrova", "Exec": "kestrova",
                       "Icon": "kestrova", "Terminal": "false",
                       "Categories": "Game;Emulator;", "StartupWMClass": "Kestrova",
                       "Actions": "remember;"}.items():
        test.assertEqual(fields.get(key), value, key)
    # The menu's second way in: the same program, keeping its slots.
    test.assertEqual(dict(parser["Desktop Action remember"]),
                     {"Name": "Kestrova, remembering its slots", "Exec": "kestrova --remember"})
    icon = os.path.join(prefix, "share/icons/hicolor/32x32/apps/kestrova.png")
    with open(icon, "rb") as f:
        header = f.read(24)
    test.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
    test.assertEqual((int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")),
                     (32, 32))


def check_finds_its_pictures(test, display, prefix, name, picture):
    """prefix/bin/kestrova shows the picture that name chooses from prefix/share/kestrova."""
    k = Kestrova(display, program=os.path.join(prefix, "bin/kestrova"))
    test.addCleanup(k.stop)
    k.set_up(1, recorder(os.path.join(display.root, "emulator")), name)
    pictures = [os.path.join(prefix, "share/kestrova", file) for file in PICTURE_FILES]
    wait_for(lambda: k.picture_distances(1, pictures)[picture] < 4,
             f"{prefix}/bin/kestrova to show {picture}")
    test.assertEqual(k.stderr(), "")

# SPDX-License-Identifier: MIT
"""What every Wayland session is checked for, under mutter (test_wayland.py) and kwin_wayland
(test_kwin_wayland.py): Kestrova's windows through XWayland, and the start of a program that
shows its window natively on Wayland, which no X client sees: the start ends at that window."""

import os
import re
import shlex
import signal
import sys
import threading
import time

from kestrova_e2e import (DRAG_SOURCE, FIXED, SDL_WINDOW, SETTINGS_AREAS, SIZABLE,
                          TOOLBAR_AREA, TOOLBAR_TITLE, Kestrova, wait_for, write_program)
from startup_checks import StartWatching

# Lines of a client's Wayland protocol trace (WAYLAND_DEBUG=client). libwayland 1.23 writes an
# object as "wl_surface#27" where earlier releases write "wl_surface@27", and names the event
# queue in braces after the time.
OBJECT = r"[@#]\d+"
XDG_SURFACE = re.compile(rf"get_xdg_surface\(new id (xdg_surface{OBJECT}), (wl_surface{OBJECT})\)")
TOPLEVEL = re.compile(rf"(xdg_surface{OBJECT})\.get_toplevel\(new id (xdg_toplevel{OBJECT})\)")
TITLE = re.compile(rf'(xdg_toplevel{OBJECT})\.set_title\("(.*)"\)')
ON_OUTPUT = re.compile(
    rf"\]\s+(?:\{{[^}}]*\}}\s+)?(wl_surface{OBJECT})\.enter\(wl_output{OBJECT}\)")
ACTIVATE = re.compile(rf'xdg_activation_v1{OBJECT}\.activate\("(.*)", (wl_surface{OBJECT})\)')
SURFACE_GONE = re.compile(rf"-> (wl_surface{OBJECT})\.destroy\(\)")


def first_shown(lines, title=None):
    """The stamp of the trace line at which the compositor first put a toplevel window's surface
    (one with this title, if given) on an output; lines are (stamp, text). None if it did not."""
    surfaces, toplevels, titled, entered = {}, {}, set(), set()
    for stamp, line in lines:
        if found := XDG_SURFACE.search(line):
            surfaces[found[1]] = found[2]
        elif found := TOPLEVEL.search(line):
            toplevels[found[2]] = surfaces.get(found[1])
            if title is None:
                titled.add(toplevels[found[2]])
        elif (found := TITLE.search(line)) and found[2] == title:
            titled.add(toplevels.get(found[1]))
        elif found := ON_OUTPUT.search(line):
            entered.add(found[1])
        else:
            continue
        if titled & entered:
            return stamp
    return None


def activated_only_unshown(lines, token):
    """Whether the program used the token only to activate surfaces it destroyed before the
    compositor put them on an output, as SDL 2 does when its renderer makes the window anew;
    lines are (stamp, text)."""
    waiting, gone = set(), False
    for _, line in lines:
        if (found := ACTIVATE.search(line)) and found[1] == token:
            waiting.add(found[2])
        elif (found := ON_OUTPUT.search(line)) and found[1] in waiting:
            return False
        elif (found := SURFACE_GONE.search(line)) and found[1] in waiting:
            waiting.discard(found[1])
            gone = True
    return gone and not waiting


def shown_natively(trace, title):
    """Whether the trace shows a toplevel window with this title whose surface the compositor
    put on an output."""
    return first_shown(enumerate(trace.splitlines()), title) is not None


class XWaylandChecks:
    """Mixed into a test class whose display is a Wayland session (self.display): Kestrova's
    windows through XWayland keep their places, frames and hints, and the keyboard alone takes
    the user through them."""

    def setUp(self):
        self.kestrova = Kestrova(self.display)
        self.addCleanup(self.kestrova.stop)

    def test_places_frames_and_hints(self):
        session, k = self.display, self.kestrova
        # The one move allowed: the compositor keeps a window's title bar on the screen.
        wait_for(lambda: session.frame_extents(k.toolbar) != (0, 0, 0, 0), "the toolbar's frame")
        top = session.frame_extents(k.toolbar)[2]
        x, y, width, height = TOOLBAR_AREA
        rows = [("toolbar", (x, max(y, top), width, height), FIXED, True)] + [
            (slot, SETTINGS_AREAS[slot], SIZABLE if slot == 6 else FIXED, slot != 6)
            for slot in (1, 6)]
        for which, area, frame, skip_taskbar in rows:
            with self.subTest(window=which):
                window = k.toolbar if which == "toolbar" else k.open_settings(which)
                self.assertEqual(session.geometry(window), (area, "IsViewable"))
                actions = wait_for(lambda: session.allowed_actions(window), "allowed actions")
                self.assertLessEqual(frame["allowed"], actions)
                self.assertFalse(frame["refused"] & actions, f"{which} allows {actions}")
                properties = session.properties(window)
                self.assertEqual("_NET_WM_STATE_SKIP_TASKBAR" in properties, skip_taskbar)
                if which != 6:
                    self.assertIn("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY",
                                  properties)
                if which != "toolbar":
                    k.confirm(which)
        self.assertEqual(k.stderr(), "")

    def test_keyboard_alone(self):
        self.kestrova.check_keyboard_alone(self, close_key=False)


# Programs that show their window natively on Wayland, each made to by its toolkit's own
# variable: their name, command and environment.
NATIVE_PROGRAMS = [
    ("GTK 3", ["gtk3-demo"], {"GDK_BACKEND": "wayland"}),
    ("Qt 6", [DRAG_SOURCE], {"QT_QPA_PLATFORM": "wayland"}),
    ("SDL 2", [SDL_WINDOW], {"SDL_VIDEODRIVER": "wayland"}),
]
# The longest a start may last after its program's window shows before Kestrova ends it.
AFTER_WINDOW = 2.0


def read_file(path):
    """The file's text, or None while it does not exist."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


class StampedLines:
    """The lines written to a named pipe, each with the time.monotonic() of its arrival, read by
    a thread of its own until the writers close it."""

    def __init__(self, path):
        os.mkfifo(path)
        self.path, self.lines = path, []
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        with open(self.path, errors="replace") as pipe:
            for line in pipe:
                self.lines.append((time.monotonic(), line))


class NativeStartChecks(StartWatching):
    """Mixed into a test class whose display is a Wayland session (self.display). It says
    withheld_id_ended_within: how long after the click a start whose program never gets its id
    lasts at most, because the compositor ends it (None: not checked); and
    unshown_activation_withholds: whether the compositor ties a start to no window when the
    program used the id only on a window that never showed, so that it ends as one whose id was
    withheld."""

    withheld_id_ended_within = None
    unshown_activation_withholds = False

    def native_program(self, name, command, env, withheld):
        """A wrapper that writes its process id to a file, then becomes the program with its
        Wayland trace (WAYLAND_DEBUG=client) on its standard error, sent to a pipe; gives the
        wrapper, the pid file and the pipe."""
        tag = re.sub(r"\W", "", name.lower()) + ("-withheld" if withheld else "")
        folder = self.kestrova.folder
        wrapper = os.path.join(self.display.root, f"{tag}-native")
        pid_file, pipe = (os.path.join(folder, f"{tag}.{what}") for what in ("pid", "trace"))
        unset = "-u DESKTOP_STARTUP_ID -u XDG_ACTIVATION_TOKEN " if withheld else ""
        variables = " ".join(f"{k}={shlex.quote(v)}" for k, v in env.items())
        write_program(wrapper, f"echo $$ >{shlex.quote(pid_file)}.new\n"
                               f"mv {shlex.quote(pid_file)}.new {shlex.quote(pid_file)}\n"
                               f"exec env {unset}WAYLAND_DEBUG=client {variables} "
                               f"{shlex.join(command)} 2>{shlex.quote(pipe)}\n")
        return wrapper, pid_file, pipe

    def test_native_programs(self):
        """Each program's start ends within AFTER_WINDOW of its window's first showing; with its
        id withheld, where the compositor ends a start it cannot tie to a window, no later than
        the compositor does, as also where the compositor drops the id used only on a window
        that never showed. Each program is ended before the next starts."""
        k = self.kestrova
        cases = [(program, withheld) for withheld in (False, True)
                 if not withheld or self.withheld_id_ended_within
                 for program in NATIVE_PROGRAMS]
        wrappers = {}
        for slot, ((name, command, env), withheld) in enumerate(cases, start=1):
            wrappers[slot] = self.native_program(name, command, env, withheld)
            k.set_up(slot, wrappers[slot][0], "vgs")
        for slot, ((name, _, _), withheld) in enumerate(cases, start=1):
            with self.subTest(program=name, withheld_id=withheld):
                _, pid_file, pipe = wrappers[slot]
                trace = StampedLines(pipe)
                clicked = time.monotonic()
                k.click_picture(slot)
                start = wait_for(lambda: [f["ID"] for kind, f in self.kestrovas_messages()
                                          if kind == "new"][slot - 1:],
                                 "Kestrova's startup notification")[0]
                shown, removed, untied = self.watch_start(start, trace, clicked, withheld)
                pid = int(wait_for(lambda: read_file(pid_file), "the program to start"))
                how = (" without its id" if withheld else
                       " (its id used only on a window that never showed)" if untied else "")
                figures = (f"{type(self.display).__name__}, {name}{how}: window on the screen "
                           f"{'never' if shown is None else f'{shown - clicked:.2f} s'}, "
                           f"remove {'never' if removed is None else f'{removed - clicked:.2f} s'}"
                           " after the click")
                print(figures, file=sys.stderr)
                try:
                    self.assertIsNotNone(shown, f"{figures}: its window did not show\n"
                                         + "".join(line for _, line in trace.lines[-20:]))
                    self.assertIsNotNone(removed, f"{figures}: the start did not end")
                    if untied:
                        self.assertLess(removed - clicked, self.withheld_id_ended_within, figures)
                    else:
                        self.assertLess(removed - shown, AFTER_WINDOW, figures)
                finally:
                    os.kill(pid, signal.SIGTERM)
                    wait_for(lambda: not trace.thread.is_alive(), f"{name} to end")
                    if removed is None:
                        self.close_message()
        self.assertEqual(k.stderr(), "")

    def close_message(self):
        """Closes the message of a program ended by the test while its start lasted, one that
        failed before its window, if Kestrova shows one (not for a clean exit): it would cover
        the next slots."""
        k = self.kestrova
        try:
            box = wait_for(lambda: [w for w in self.display.visible_windows(
                k.process.pid, TOOLBAR_TITLE) if w != k.toolbar], "a message", timeout=3)[0]
        except AssertionError:
            return
        self.display.close(box)
        wait_for(lambda: not self.display.is_mapped(box), "the message to close")

    def watch_start(self, start, trace, clicked, withheld):
        """When the program's window first showed and when Kestrova ended the start, as
        time.monotonic() gives them, each None until it happened, and whether the compositor
        ties the start to no window; watched until the start may no longer end in time (or its
        window has not shown after 20 s)."""
        shown = removed = None
        while True:
            now = time.monotonic()
            if removed is None and ("remove", {"ID": start}) in self.kestrovas_messages():
                removed = now
            lines = list(trace.lines)
            shown = shown or first_shown(lines)
            untied = withheld or (self.unshown_activation_withholds
                                  and activated_only_unshown(lines, start))
            if untied:
                over = removed or now > clicked + self.withheld_id_ended_within + 0.5
            else:
                over = shown and (removed or now > shown + AFTER_WINDOW + 0.5)
            if (over and shown) or now > clicked + 20:
                return shown, removed, untied
            time.sleep(0.05)

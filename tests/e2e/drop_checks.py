# SPDX-License-Identifier: MIT
"""Files given to a slot's program, checked under each window manager (test_startup.py) and
under mutter (test_wayland.py): dragged from another program's window through XDND onto the
slot's picture, and chosen from the slot's menu with the keyboard alone. The program receives
each file as one argument, as it is named."""

import os
import shlex
import subprocess

from kestrova_e2e import (DRAG_SOURCE, slot_picture_at, start_with_file_title, wait_for,
                          write_program)

# Blanks, a leading "-" and a non-ASCII letter, each of which must reach the program unchanged.
GAMES = ("a game.nes", "-second é.nes")


class DropChecks:
    """Mixed in beside StartupChecks, whose setUp gives each test its Kestrova (self.kestrova)."""

    def argument_recorder(self, name):
        """A program that writes its arguments, one a line, to a file of the run's; gives the
        program and that file."""
        k = self.kestrova
        record = os.path.join(k.folder, name + ".arguments")
        program = os.path.join(self.display.root, name)
        write_program(program, f'printf "%s\\n" "$@" >{shlex.quote(record)}.new\n'
                               f'mv {shlex.quote(record)}.new {shlex.quote(record)}\n')
        return program, record

    def games(self):
        folder = os.path.join(self.kestrova.folder, "games")
        os.makedirs(folder, exist_ok=True)
        paths = [os.path.join(folder, name) for name in GAMES]
        for path in paths:
            open(path, "w").close()
        return paths

    def arguments(self, record):
        wait_for(lambda: os.path.exists(record), "the program to start with the files")
        with open(record, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_files_dragged_onto_a_slot(self):
        display, k = self.display, self.kestrova
        program, record = self.argument_recorder("drop-emulator")
        k.set_up(2, program, "vgs")
        games = self.games()
        # Through XWayland as the toolbar is, in a mutter session too.
        source = subprocess.Popen([DRAG_SOURCE, *games], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, start_new_session=True,
                                  env=display.env(QT_QPA_PLATFORM="xcb"))
        self.addCleanup(source.stdout.close)
        self.addCleanup(source.wait)
        self.addCleanup(source.kill)
        window = wait_for(lambda: display.visible_windows(source.pid, "Drag source"),
                          "the drag's source")[0]
        idle = k.slot_shown(2)
        hovered = []
        display.drag(window, 60, 40, k.toolbar, *slot_picture_at(2),
                     before_drop=lambda: hovered.append(k.slot_shown(2)))
        self.assertEqual(source.stdout.readline(), b"dropped\n")
        self.assertGreater(hovered[0].distance(idle), 5, "slot 2 showed nothing while hovered")
        self.assertEqual(self.arguments(record), games)
        wait_for(lambda: k.slot_shown(2).distance(idle) < 1, "slot 2 to show its picture again")
        self.assertEqual(k.stderr(), "")

    def test_start_with_a_file_from_the_keyboard(self):
        display, k = self.display, self.kestrova
        program, record = self.argument_recorder("menu-emulator")
        k.set_up(4, program, "vgs")
        game = self.games()[0]
        # The focus is back on slot 4's ">>": Shift+Tab and Tab lead there again.
        display.assert_focused(self, k.toolbar, "the toolbar")
        display.key("shift+Tab", "Tab", "shift+F10")
        display.key("Return")
        dialog = k.window(start_with_file_title(4))
        display.accept_path(dialog, game, focus=False)
        self.assertEqual(self.arguments(record), [game])
        display.assert_focused(self, k.toolbar, "the toolbar after the dialog")
        self.assertEqual(k.stderr(), "")

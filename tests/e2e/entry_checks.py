# SPDX-License-Identifier: MIT
"""A desktop entry chosen as a slot's program, checked under each window manager (test_startup.py):
it starts the command of its Exec line in its Path, through Kestrova's own start; a bad entry
is refused with its message; and a sandboxed program's entry, as a Flatpak exports one, starts a
program in a PID namespace of its own, whose window shows."""

import os
import shlex

from kestrova_e2e import FOCUS_PROBE, processes, wait_for, write_program


def write_entry(path, lines):
    """A desktop entry of the user's, an application with the given lines."""
    with open(path, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=My emulator\n" + lines)
    return path


class EntryChecks:
    """Mixed in beside StartupChecks, whose setUp gives each test its Kestrova (self.kestrova) and
    the startup notification messages it sends (self.kestrovas_messages)."""

    def test_desktop_entry_starts_its_command(self):
        display, k = self.display, self.kestrova
        record = k.log + ".entry"
        # The id it was given, its folder and its arguments, one a line, written whole.
        program = os.path.join(display.root, "entry emulator")
        write_program(program, f'printf "%s\\n" "$DESKTOP_STARTUP_ID" "$PWD" "$@" '
                               f'>{shlex.quote(record)}.new\n'
                               f'mv {shlex.quote(record)}.new {shlex.quote(record)}\n')
        folder = os.path.join(display.root, "my games")
        os.makedirs(folder, exist_ok=True)
        entry = write_entry(os.path.join(display.root, "emulator.desktop"),
                            f'Exec="{program}" "a game.rom" %f 100%%\nPath={folder}\n')
        k.set_up(1, entry, "vgs")
        k.check_shows(self, 1, "vgamestation.gif")  # by the typed name, as for any program

        k.click_picture(1)
        wait_for(lambda: os.path.exists(record), "the entry's program to start")
        with open(record) as f:
            start, *started = f.read().splitlines()
        self.assertEqual(started, [folder, "a game.rom", "100%"])
        new = wait_for(self.kestrovas_messages, "Kestrova's startup notification")[0]
        self.assertEqual(("new", start), (new[0], new[1]["ID"]))
        wait_for(lambda: len(self.kestrovas_messages()) == 2, "Kestrova to end the start")
        self.assertEqual(k.stderr(), "")

    def test_bad_desktop_entry_is_refused(self):
        display, k = self.display, self.kestrova
        entry = write_entry(os.path.join(display.root, "broken.desktop"), "Icon=emu\n")
        k.set_up(2, entry, "fpse")
        k.click_picture(2)
        box = k.message_box()
        display.assert_focused(self, box, "the message box")
        self.assertEqual(k.stderr(), f'kestrova: Cannot start the program "{entry}" of slot 2:\n'
                                     "It has no Exec line, which names the program to start.\n")
        display.key("Return")
        wait_for(lambda: not display.is_mapped(box), "Return to close the message box")

    def test_sandboxed_entry_shows_its_window(self):
        """As a Flatpak's exported entry: bubblewrap starts the program in a PID namespace of its
        own, so its window names a process the desktop cannot see."""
        display, k = self.display, self.kestrova
        entry = write_entry(os.path.join(display.root, "org.example.Emulator.desktop"),
                            "Exec=bwrap --unshare-pid --die-with-parent --dev-bind / / "
                            f'"{FOCUS_PROBE}" %U\n')
        k.set_up(3, entry, "pec")

        def probe_windows():
            # The probe's own windows, not a frame that a compositor titles after them.
            return display.x("xdotool", "search", "--onlyvisible", "--classname", "^focus_probe$",
                             check=False).split()
        # A window of an earlier test's program may still be there a moment after its end.
        before = set(probe_windows())
        k.click_picture(3)
        window = wait_for(lambda: [w for w in probe_windows() if w not in before],
                          "the sandboxed program's window")
        self.assertEqual(len(window), 1)
        probe = [pid for pid, command, environment in processes("cmdline", "environ")
                 if command[0] == FOCUS_PROBE.encode() and k.mark.encode() in environment]
        self.assertEqual(len(probe), 1, "the sandboxed program's process")
        self.assertNotEqual(os.readlink(f"/proc/{probe[0]}/ns/pid"),
                            os.readlink("/proc/self/ns/pid"))
        named = display.x("xprop", "-id", window[0], "_NET_WM_PID").split("=")[1].strip()
        self.assertNotEqual(int(named), probe[0])
        self.assertEqual(k.stderr(), "")

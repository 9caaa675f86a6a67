"""cmake --install gives a complete program: it runs from a temporary prefix and finds its
pictures there, and its desktop entry passes desktop-file-validate."""

import configparser
import os
import subprocess
import unittest

from kestrova_e2e import Display, Kestrova, recorder, wait_for

PICTURE_FILES = ["bleembut.bmp", "vgamestation.gif", "psemubut.gif", "FPSEbut.ico",
                 "adripsxbut.ico", "blinibut.bmp", "cheet!.ico", "pecbut.ico", "toolbut.ico"]


class Install(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.prefix = os.path.join(self.display.root, "prefix")
        subprocess.run(["cmake", "--install", os.environ["KESTROVA_BUILD_DIR"], "--prefix",
                        self.prefix], check=True, capture_output=True, timeout=120)

    def test_installed_tree(self):
        expected = (["bin/kestrova", "share/applications/kestrova.desktop",
                     "share/icons/hicolor/32x32/apps/kestrova.png"]
                    + [f"share/kestrova/{name}" for name in PICTURE_FILES])
        installed = sorted(os.path.relpath(os.path.join(folder, name), self.prefix)
                           for folder, _, names in os.walk(self.prefix) for name in names)
        self.assertEqual(installed, sorted(expected))
        self.assertTrue(os.access(os.path.join(self.prefix, "bin/kestrova"), os.X_OK))

    def test_desktop_entry(self):
        entry = os.path.join(self.prefix, "share/applications/kestrova.desktop")
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry)
        fields = dict(parser["Desktop Entry"])
        self.assertTrue(fields.pop("Comment"))
        for key, value in {"Type": "Application", "Name": "Kestrova", "Exec": "kestrova",
                           "Icon": "kestrova", "Terminal": "false",
                           "Categories": "Game;Emulator;"}.items():
            self.assertEqual(fields.get(key), value, key)
        icon = os.path.join(self.prefix, "share/icons/hicolor/32x32/apps/kestrova.png")
        with open(icon, "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")),
                         (32, 32))

    def test_installed_program_finds_its_pictures(self):
        k = Kestrova(self.display, program=os.path.join(self.prefix, "bin/kestrova"))
        self.addCleanup(k.stop)
        k.open_settings(1)
        k.choose(1, recorder(os.path.join(self.display.root, "emulator")), "blini!")
        k.confirm(1)
        pictures = [os.path.join(self.prefix, "share/kestrova", name) for name in PICTURE_FILES]
        wait_for(lambda: k.picture_distances(1, pictures)["blinibut.bmp"] < 4,
                 "the installed program to show blinibut.bmp")
        self.assertEqual(k.stderr(), "")


if __name__ == "__main__":
    unittest.main()

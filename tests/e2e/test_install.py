# SPDX-License-Identifier: MIT
"""cmake --install gives a complete program: it runs from a temporary prefix and finds its
pictures there, and its desktop entry passes desktop-file-validate."""

import os
import subprocess
import unittest

from kestrova_e2e import (Display, check_desktop_entry, check_finds_its_pictures, files_below,
                          program_files)


class Install(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.prefix = os.path.join(self.display.root, "prefix")
        subprocess.run(["cmake", "--install", os.environ["KESTROVA_BUILD_DIR"], "--prefix",
                        self.prefix], check=True, capture_output=True, timeout=120)

    def test_installed_tree(self):
        self.assertEqual(files_below(self.prefix), sorted(program_files()))
        self.assertTrue(os.access(os.path.join(self.prefix, "bin/kestrova"), os.X_OK))

    def test_desktop_entry(self):
        check_desktop_entry(self, self.prefix)

    def test_installed_program_finds_its_pictures(self):
        check_finds_its_pictures(self, self.display, self.prefix, "blini!", "blinibut.bmp")


if __name__ == "__main__":
    unittest.main()

# SPDX-License-Identifier: MIT
"""Whatever lists the emulator names and their pictures by hand agrees with the picture table,
settings/PictureTable.json: the pictures in share/kestrova/, the picture maker's colours, and the
README, the manual page and the metainfo. Needs no X server."""

import importlib.machinery
import importlib.util
import os
import re
import subprocess
import unittest

from kestrova_e2e import APP_ID, PICTURE_FILES, PICTURES, TIMEOUT, picture_table

SOURCE = os.environ.get("KESTROVA_SOURCE_DIR", "")
ENTRIES, GENERIC = picture_table.read()
NAMES = [name for name, _ in ENTRIES]


def listed(items, mark=""):
    """The items as a sentence lists them, "a, b and c", each between two marks."""
    marked = [f"{mark}{item}{mark}" for item in items]
    return ", ".join(marked[:-1]) + " and " + marked[-1]


def words(text):
    """The text with each run of blanks and line ends made one blank."""
    return " ".join(text.split())


def source_words(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        return words(f.read())


class PictureTable(unittest.TestCase):
    def test_shipped_pictures_are_the_tables(self):
        self.assertEqual(sorted(os.listdir(PICTURES)), sorted(PICTURE_FILES))

    def test_picture_maker_has_a_colour_for_every_name(self):
        path = os.path.join(SOURCE, "tools", "make-pictures")
        loader = importlib.machinery.SourceFileLoader("make_pictures", path)
        maker = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name,
                                                                               loader))
        loader.exec_module(maker)
        self.assertEqual(sorted(maker.COLOURS), sorted(NAMES))

    def test_documents_name_every_emulator_and_picture(self):
        self.assertListed(listed(NAMES, "`") + " have pictures of their own", "README.md",
                          source_words("README.md"))
        metainfo = f"share/{APP_ID}.metainfo.xml"
        self.assertListed("Pictures of their own for " + listed(NAMES), metainfo,
                          source_words(metainfo))

        # The manual page as man shows it, in lines too wide to break, bold and underline gone.
        page = os.path.join(SOURCE, "share/kestrova.1")
        shown = subprocess.run(["man", "-E", "UTF-8", "-l", page], capture_output=True, text=True,
                               check=True, timeout=TIMEOUT,
                               env=dict(os.environ, MANWIDTH="1000", LC_ALL="C.UTF-8")).stdout
        text = words(re.sub(r".\x08", "", shown))
        self.assertListed("The names " + listed(NAMES) + " have pictures of their own", page, text)
        files = [file for _, file in ENTRIES] + [f"the generic picture {GENERIC}"]
        self.assertListed(listed(files), page, text)

    def assertListed(self, phrase, where, text):
        self.assertTrue(phrase in text, f"{where} does not say: {phrase}")

if __name__ == "__main__":
    unittest.main()

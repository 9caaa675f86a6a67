# SPDX-License-Identifier: MIT
"""A program's start as the desktop sees it (startup_checks.py), a desktop entry's
(entry_checks.py) and one with files (drop_checks.py), under each window manager of
window_managers.ini, each in an X server of its own."""

import unittest

from drop_checks import DropChecks
from entry_checks import EntryChecks
from kestrova_e2e import window_manager_classes
from startup_checks import StartupChecks


class StartChecks(StartupChecks, EntryChecks, DropChecks):
    """All three, on one Kestrova a test (StartupChecks.setUp)."""


globals().update(window_manager_classes(StartChecks, __name__))


if __name__ == "__main__":
    unittest.main()

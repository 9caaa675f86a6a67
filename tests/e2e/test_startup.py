# SPDX-License-Identifier: MIT
"""A program's start as the desktop sees it (startup_checks.py), under each window manager of
window_managers.ini, each in an X server of its own."""

import unittest

from kestrova_e2e import window_manager_classes
from startup_checks import StartupChecks

globals().update(window_manager_classes(StartupChecks, __name__))


if __name__ == "__main__":
    unittest.main()

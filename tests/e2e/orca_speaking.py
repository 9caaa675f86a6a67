# SPDX-License-Identifier: MIT
"""Runs the installed Orca 43 for a test session as its own launcher, /usr/bin/orca, runs it,
but for two things. Each utterance, as Orca's own log of its speech output receives it, goes the
moment Orca speaks it as one line of JSON (a string) to the descriptor given as the first
argument; Orca keeps its preferences in the folder given as the second. And it neither takes the
process name "orca" nor looks for other Orcas of this user: those belong to other sessions, and
an "orca --replace" in any of them kills every process of that name.

Usage: python3 orca_speaking.py <descriptor> <preferences folder>"""

import json
import logging
import os
import sys

from orca import orca


class Utterances(logging.Handler):
    def __init__(self, descriptor):
        super().__init__()
        self.stream = os.fdopen(descriptor, "w", buffering=1, encoding="utf-8")

    def emit(self, record):
        self.stream.write(json.dumps(record.getMessage()) + "\n")


def main(descriptor, preferences):
    logging.getLogger("speech").addHandler(Utterances(int(descriptor)))
    manager = orca.getSettingsManager()
    # Speech on, with no speech server to hand it to; no braille display or sound to reach
    # outside the session; mouse review on; no echo of the keys the test types.
    manager.activate(preferences, {"enableSpeech": True, "speechServerFactory": "",
                                   "enableBraille": False, "enableSound": False,
                                   "enableMouseReview": True, "enableKeyEcho": False})
    sys.path.insert(0, manager.getPrefsDir())
    return orca.main()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

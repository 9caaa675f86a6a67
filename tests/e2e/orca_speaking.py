# SPDX-License-Identifier: MIT
"""Runs the installed Orca, 43, 48 or 51, for a test session as its own launcher, /usr/bin/orca,
runs it, but for three things. Its speech server is this module: each utterance, as Orca hands it
to a synthesizer, goes the moment Orca speaks it as one line of JSON (a string) to the descriptor
given as the first argument. Orca keeps its preferences in the folder given as the second (43 and
48) or in GSettings, which the session keeps in memory (51). And it neither takes the process
name "orca" nor looks for other Orcas of this user: those belong to other sessions, and an
"orca --replace" in any of them kills every process of that name.

Usage: python3 orca_speaking.py <descriptor> <preferences folder>"""

import json
import os
import sys

from orca import orca_platform, speechserver

RELEASE = int(orca_platform.version.split(".")[0])
MODULE = "orca_speaking"

# Speech on, through this module's server; no braille display or sound to reach outside the
# session; mouse review on (51 has it off unless the user switches it on); no echo of the keys the
# test types. As 43 and 48 take them, and as GSettings keys for 51.
PREFERENCES = {"enableSpeech": True, "speechServerFactory": MODULE, "enableBraille": False,
               "enableSound": False, "enableMouseReview": True, "enableKeyEcho": False}
GSETTINGS = [("speech", "enable", True), ("speech", "speech-server-factory", MODULE),
             ("braille", "enabled", False), ("sound", "enabled", False),
             ("mouse-review", "enabled", True), ("typing-echo", "key-echo", False)]


class SpeechServer(speechserver.SpeechServer):
    """A synthesizer that writes down what it is given to say. Orca has named the lookups
    differently from release to release; each name gives the one server."""

    stream = None
    server = None

    @classmethod
    def _the_server(cls, *_info):
        if not cls.server:
            cls.server = cls()
        return cls.server

    getSpeechServer = get_speech_server = _the_server

    @classmethod
    def getSpeechServers(cls):
        return [cls._the_server()]

    get_speech_servers = getSpeechServers

    @staticmethod
    def getFactoryName():
        return "Kestrova's test transcript"

    get_factory_name = getFactoryName

    def getInfo(self):
        return [self.getFactoryName(), "transcript"]

    get_info = getInfo

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            self.stream.write(json.dumps(text) + "\n")

    def is_responsive(self, timeout=2.0):
        return True


def main(descriptor, preferences):
    SpeechServer.stream = os.fdopen(int(descriptor), "w", buffering=1, encoding="utf-8")
    # Orca imports its speech server's module by name: this one, already running.
    sys.modules[MODULE] = sys.modules[__name__]
    # Each in the order /usr/bin/orca imports Orca's modules, which import each other in circles.
    if RELEASE >= 51:
        from gi.repository import GLib
        from orca import (debug, debugging_tools_manager, extension_loader,  # noqa: F401
                          gsettings_registry, messages, screen_reader_manager, speech_manager)
        registry = gsettings_registry.get_registry()
        for schema, key, value in GSETTINGS:
            registry.get_settings(schema, "default").set_value(
                key, GLib.Variant("b" if isinstance(value, bool) else "s", value))
    elif RELEASE >= 48:
        from orca import script_manager, settings_manager  # noqa: F401
        manager = settings_manager.get_manager()
        manager.activate(preferences, PREFERENCES)
        sys.path.insert(0, manager.get_prefs_dir())
    else:
        from orca import orca
        manager = orca.getSettingsManager()
        manager.activate(preferences, PREFERENCES)
        sys.path.insert(0, manager.getPrefsDir())
    from orca import orca
    return orca.main()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

# SPDX-License-Identifier: MIT
"""Each room of the tree includes only the rooms below it: check_rooms.py SOURCE.

The windows (toolbar/, settings/) and the widgets reach the system through the seams alone; the
rooms behind the seams (the program start, the desktops, picture loading) do not reach each
other, but for the X11 desktop's use of what every desktop shares; only main.cpp, which wires the
real system to the windows, reaches them all. Every include of every header and source file is
checked, and so are the system libraries: xcb and Xlib in the X11 room alone, GLib in the program
start alone."""

import re
import subprocess
import sys
from pathlib import Path

ABOVE_SEAMS = {"app/seams", "app/slots", "app/widgets"}
# Outside text as a message quotes it: no room's business but its own, for every room.
TEXT = "app/text"
ROOMS = {
    "app/startup": ABOVE_SEAMS | {"app/startup", "toolbar", "settings"},
    "toolbar": ABOVE_SEAMS | {"toolbar", "settings"},
    "settings": ABOVE_SEAMS | {"settings"},
    "app/widgets": {"app/widgets", "app/seams"},
    "app/slots": {"app/slots"},
    "app/seams": {"app/seams"},
    "app/launch": {"app/launch", "app/seams"},
    "app/desktop": {"app/desktop", "app/seams"},
    "app/x11": {"app/x11", "app/desktop", "app/seams"},
    "app/kwin": {"app/kwin", "app/desktop", "app/seams"},
    "app/pictures": {"app/pictures", "app/seams"},
    TEXT: set(),
}
for allowed in ROOMS.values():
    allowed.add(TEXT)
# The one file that wires everything together.
WIRING = {"app/startup/main.cpp"}
SYSTEM = {r"xcb/|X11/": {"app/x11"}, r"glib|gio/|glib-object": {"app/launch"},
          r"^QDBus": {"app/kwin"}}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def tracked(source):
    listed = subprocess.run(
        ["git", "-C", source, "ls-files", "--cached", "--others", "--exclude-standard", "-z",
         "app", "toolbar", "settings"],
        capture_output=True, check=True).stdout.decode().split("\0")
    return [name for name in listed
            if re.search(r"\.(h|cpp)$", name) and (Path(source) / name).is_file()]


def room_of(path, rooms):
    return next((room for room in sorted(rooms, key=len, reverse=True)
                 if path.startswith(room + "/")), None)


def main(source):
    root = Path(source)
    files = tracked(source)
    if not files:
        sys.exit(f"check_rooms: no header or source file under {source}")
    broken = []
    for name in files:
        room = room_of(name, ROOMS)
        if room is None:
            broken.append(f"{name}: in no room this check knows; give its room its rules")
            continue
        lines = (root / name).read_text(errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match or name in WIRING:
                continue
            included = match.group(1)
            if (root / Path(name).parent / included).is_file() and "/" not in included:
                included = str(Path(name).parent / included)
            target = room_of(included, ROOMS) if (root / included).is_file() else None
            if target is not None and target not in ROOMS[room]:
                broken.append(f"{name}:{number}: {room}/ includes {included}")
            for system, allowed in SYSTEM.items():
                if re.match(system, included) and room not in allowed:
                    broken.append(f"{name}:{number}: {room}/ includes the system's {included}")
    for line in broken:
        print(line, flush=True)
    if broken:
        sys.exit(f"check_rooms: {len(broken)} include(s) reach past their room's rules")
    print(f"check_rooms: the {len(files)} files of app/, toolbar/ and settings/ keep to their "
          "rooms")


if __name__ == "__main__":
    main(*sys.argv[1:])

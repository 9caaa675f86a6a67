# SPDX-License-Identifier: MIT
"""Kestrova's picture table as settings/PictureTable.h, its one home, gives it: the emulator
names with their picture files, in the order they are tested, and the generic picture."""

import os
import re

HEADER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                      "settings", "PictureTable.h")


def read(header=HEADER):
    """(entries, generic): entries as (name, file) pairs in the table's order, and the generic
    picture's file. Fails when the header holds more entries than it reads, one a line."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    count = int(re.search(r"std::array<Entry, (\d+)>", text).group(1))
    entries = re.findall(r'^ *\{QLatin1StringView\("([^"]+)"\), QLatin1StringView\("([^"]+)"\)\},$',
                         text, re.M)
    generic = re.findall(r'genericFile = QLatin1StringView\("([^"]+)"\);$', text, re.M)
    if len(entries) != count or len(generic) != 1:
        raise ValueError(f"{header}: read {len(entries)} of its {count} entries and "
                         f"{len(generic)} of its 1 generic picture; keep each on a line of its own")
    return entries, generic[0]


def picture_files(header=HEADER):
    """Every picture Kestrova ships: the entries' files, then the generic picture."""
    entries, generic = read(header)
    return [file for _, file in entries] + [generic]

# SPDX-License-Identifier: MIT
"""Kestrova's picture table as settings/PictureTable.json, its one home, gives it: the emulator
names with their picture files, in the order they are tested, and the generic picture."""

import json
import os

TABLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                     "settings", "PictureTable.json")


def read(table=TABLE):
    """(entries, generic): entries as (name, file) pairs in the table's order, and the generic
    picture's file."""
    with open(table, encoding="utf-8") as f:
        data = json.load(f)
    return [(entry["name"], entry["file"]) for entry in data["entries"]], data["generic"]


def picture_files(table=TABLE):
    """Every picture Kestrova ships: the entries' files, then the generic picture."""
    entries, generic = read(table)
    return [file for _, file in entries] + [generic]

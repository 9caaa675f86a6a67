# SPDX-License-Identifier: MIT
"""The map of the code in CONTRIBUTING.md names only what exists: check_map.py SOURCE.

In the map's section, every name in backticks is checked against the checkout: a path must
exist (a bare file name somewhere in the tree), a class must have its header or a declaration,
`Class::member` must be declared in that class's header, and any other name must occur in the
code. Qt's own classes and command-line options are left alone."""

import re
import subprocess
import sys
from pathlib import Path

SECTION = "## The map of the code"


def map_section(text):
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    return text[start:end if end != -1 else len(text)]


def tracked(source):
    listed = subprocess.run(
        ["git", "-C", source, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
        capture_output=True, check=True).stdout.decode().split("\0")
    return [name for name in listed if name and (Path(source) / name).is_file()]


def main(source):
    root = Path(source)
    files = tracked(source)
    code = {name: (root / name).read_text(errors="replace") for name in files
            if not name.endswith(".md") and re.search(r"\.(h|cpp|c|py|txt|json|in)$|/run$", name)}
    names = {Path(name).name for name in files} | {part for name in files
                                                    for part in Path(name).parents}
    headers = {Path(name).stem: text for name, text in code.items() if name.endswith(".h")}
    anywhere = "\n".join(code.values())

    def declared(cls):
        return cls in headers or re.search(rf"\b(class|struct)\s+{cls}\b", anywhere)

    wrong = []
    for token in sorted(set(re.findall(r"`([^`\n]+)`", map_section((root / "CONTRIBUTING.md")
                                                                  .read_text())))):
        name = re.sub(r"\(.*\)$", "", token)
        if token.startswith("-") or re.match(r"Q[A-Z]", token) or re.search(r"[\s*<>…]", name):
            continue
        if "/" in name or re.search(r"\.\w+$", name):
            path = name.rstrip("/")
            if not ((root / path).exists() or Path(path) in names or path in names):
                wrong.append(f"{token}: no such file or folder")
        elif "::" in name:
            cls, member = name.split("::", 1)
            if cls not in headers:
                wrong.append(f"{token}: no header {cls}.h")
            elif not re.search(rf"\b{re.escape(member)}\b", headers[cls]):
                wrong.append(f"{token}: {cls}.h declares no {member}")
        elif re.fullmatch(r"[A-Z]\w*", name):
            # An object name such as Form3 is spelt "Form%1" where the windows are numbered.
            stem = re.sub(r"\d+$", "", name)
            if not (declared(name) or f'"{name}"' in anywhere or f'"{stem}%1"' in anywhere):
                wrong.append(f"{token}: no such class or object name")
        elif not (re.search(rf"\b{name}\b", anywhere) if re.fullmatch(r"\w+", name)
                  else name in anywhere):
            wrong.append(f"{token}: named nowhere in the code")
    for line in wrong:
        print(line, flush=True)
    if wrong:
        sys.exit(f"check_map: {len(wrong)} name(s) in CONTRIBUTING.md's map are not in the code")
    print("check_map: every name of the map is in the code")


if __name__ == "__main__":
    main(*sys.argv[1:])

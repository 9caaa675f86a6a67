# SPDX-License-Identifier: MIT
"""reuse lint over a source tree: reuse_lint.py REUSE SOURCE.

REUSE.toml came with reuse 3. Debian 12's reuse (1.1) reads no REUSE.toml: it would find no
copyright anywhere and no licence for the pictures. For it, the files reuse would see in the git
checkout (tracked, and untracked but not ignored) are linted in a scratch copy in which each
file starts with the lines of the last REUSE.toml annotation that matches it: what newer reuse
takes from REUSE.toml, added to what the file says itself."""

import re
import subprocess
import sys
import tempfile
import tomllib
from pathlib import Path


def reuse_version(reuse):
    shown = subprocess.run([reuse, "--version"], capture_output=True, text=True, check=True)
    return int(re.search(r"(\d+)\.\d+", shown.stdout).group(1))


def as_list(value):
    return [value] if isinstance(value, str) else list(value)


def glob_pattern(glob):
    """A REUSE.toml path glob: * stays within a folder, ** crosses folders, \\ escapes."""
    parts = re.split(r"(\\.|\*\*|\*)", glob)
    pattern = "".join(".*" if part == "**" else "[^/]*" if part == "*"
                      else re.escape(part[1:] if part.startswith("\\") else part)
                      for part in parts)
    return re.compile(pattern + r"\Z")


def annotations(source):
    table = tomllib.loads((source / "REUSE.toml").read_text(encoding="utf-8"))
    for annotation in table.get("annotations", []):
        lines = "".join(f"{key}: {value}\n"
                        for key in ("SPDX-FileCopyrightText", "SPDX-License-Identifier")
                        for value in as_list(annotation.get(key, [])))
        yield [glob_pattern(glob) for glob in as_list(annotation["path"])], lines.encode()


def lint_copy(reuse, source):
    known = list(annotations(source))
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=True).stdout
    with tempfile.TemporaryDirectory() as scratch:
        for name in filter(None, listed.decode().split("\0")):
            original = source / name
            if original.is_symlink() or not original.is_file():
                continue  # a symbolic link, or a tracked file deleted: reuse skips both
            content = original.read_bytes()
            matching = [lines for globs, lines in known if any(g.match(name) for g in globs)]
            if content and matching:  # reuse skips an empty file
                content = matching[-1] + content
            copy = Path(scratch, name)
            copy.parent.mkdir(parents=True, exist_ok=True)
            copy.write_bytes(content)
        print(f"This reuse reads no REUSE.toml: linting {source}'s files in the copy {scratch}",
              flush=True)
        return subprocess.run([reuse, "--root", scratch, "lint"]).returncode


def main():
    reuse, source = sys.argv[1], Path(sys.argv[2])
    if reuse_version(reuse) >= 3:
        return subprocess.run([reuse, "--root", source, "lint"]).returncode
    return lint_copy(reuse, source)


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: MIT
"""The C++ code of the checkout as .clang-format lays it out: check_format.py CLANG_FORMAT SOURCE.

Files are those git sees (tracked, and untracked but not ignored), so build folders are left
out. Debian 12's, 13's and testing's clang-format (14, 19 and 21) lay this tree out alike."""

import subprocess
import sys


def main(clang_format, source):
    files = subprocess.run(
        ["git", "-C", source, "ls-files", "--cached", "--others", "--exclude-standard", "-z",
         "--", "*.c", "*.cpp", "*.h"],
        capture_output=True, check=True).stdout.decode().split("\0")
    files = sorted({name for name in files if name})
    if not files:
        sys.exit("check_format: git lists no C or C++ file in " + source)
    version = subprocess.run([clang_format, "--version"], capture_output=True, text=True,
                             check=True).stdout.strip()
    print(f"{version}: {len(files)} files")
    # --dry-run --Werror names each place that would change, in every file.
    checked = subprocess.run([clang_format, "--dry-run", "--Werror", *files], cwd=source)
    if checked.returncode != 0:
        sys.exit("check_format: the files above differ from .clang-format's layout; "
                 "clang-format -i FILE lays one out")


if __name__ == "__main__":
    main(*sys.argv[1:])

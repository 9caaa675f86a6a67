# SPDX-License-Identifier: MIT
"""The Debian package, built with dpkg-buildpackage as it builds by default, checks on, from a
copy of the tree's tracked files in a temporary folder: the build makes and runs the offscreen
widget tests and no other test tool, lintian and appstreamcli find nothing to fault, the package
holds Kestrova and nothing more, and the program unpacked from it runs and finds its pictures.
Nothing is installed."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from kestrova_e2e import (APP_ID, Display, check_desktop_entry, check_finds_its_pictures,
                          files_below, program_files)

SOURCE = os.environ.get("KESTROVA_SOURCE_DIR", "")
BUILD_TIMEOUT = 1200


def run(command, cwd=None, env=None, timeout=300):
    """Runs command and gives its output; fails with the output's end when the command fails."""
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=timeout)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({done.returncode}):\n"
                             + (done.stdout + done.stderr)[-4000:])
    return done.stdout


def export_tree(source, target):
    """Copies the files git tracks, as they are in the working tree: no build output."""
    listed = run(["git", "-C", source, "ls-files", "-z"])
    for path in filter(None, listed.split("\0")):
        origin = os.path.join(source, path)
        if not os.path.lexists(origin):  # deleted, not yet committed
            continue
        copy = os.path.join(target, path)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copy2(origin, copy, follow_symlinks=False)


def build_id(elf):
    return re.search(r"Build ID: ([0-9a-f]+)", run(["readelf", "-n", elf])).group(1)


def sections(elf):
    return set(re.findall(r"\]\s+(\.\S+)", run(["readelf", "-W", "-S", elf])))


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="kestrova-package-")
        cls.addClassCleanup(cls.folder.cleanup)
        top = cls.folder.name
        cls.version = run(["dpkg-parsechangelog", "-l", os.path.join(SOURCE, "debian/changelog"),
                           "-S", "Version"]).strip()
        cls.upstream = cls.version.rsplit("-", 1)[0]
        arch = run(["dpkg-architecture", "-qDEB_HOST_ARCH"]).strip()
        tree = os.path.join(top, f"kestrova-{cls.upstream}")
        export_tree(SOURCE, tree)

        # The source package, for lintian: the upstream tarball is the tree without debian/.
        run(["tar", "-C", top, f"--exclude=kestrova-{cls.upstream}/debian", "-cJf",
             f"kestrova_{cls.upstream}.orig.tar.xz", f"kestrova-{cls.upstream}"], cwd=top)
        run(["dpkg-source", "-b", f"kestrova-{cls.upstream}"], cwd=top)

        # The default path: no DEB_BUILD_OPTIONS, so the build runs its checks.
        env = dict(os.environ, HOME=top)
        env.pop("DEB_BUILD_OPTIONS", None)
        cls.build_log = run(["dpkg-buildpackage", "-us", "-uc", "-b", "-jauto"], cwd=tree,
                            env=env, timeout=BUILD_TIMEOUT)
        cls.build_dir = glob.glob(os.path.join(tree, "obj-*"))[0]

        cls.dsc = os.path.join(top, f"kestrova_{cls.version}.dsc")
        cls.changes = os.path.join(top, f"kestrova_{cls.version}_{arch}.changes")
        cls.deb = os.path.join(top, f"kestrova_{cls.version}_{arch}.deb")
        cls.dbgsym = os.path.join(top, f"kestrova-dbgsym_{cls.version}_{arch}.deb")
        cls.root = os.path.join(top, "unpacked")
        run(["dpkg-deb", "-x", cls.deb, cls.root])

    def test_build_makes_and_runs_only_the_widget_tests(self):
        configured = re.findall(r"^\s*Test\s+#\d+: (\S+)$",
                                run(["ctest", "--test-dir", self.build_dir, "-N"]), re.M)
        passed = re.findall(r"Test\s+#\d+: (\S+) \.+\s+Passed", self.build_log)
        self.assertIn("tst_toolbarwindow", passed, self.build_log[-4000:])
        self.assertEqual(sorted(passed), sorted(configured))

        # Built: the program and its relay, the tests that ran and the program tst_programstart
        # starts.
        executables = []
        for parent, folders, names in os.walk(self.build_dir):
            folders[:] = [f for f in folders if f != "CMakeFiles"]  # CMake's own probes
            for name in names:
                path = os.path.join(parent, name)
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF" and os.access(path, os.X_OK):
                        executables.append(name)
        self.assertEqual(sorted(executables),
                         sorted(passed + ["kestrova", "kestrova-relay", "programprobe"]))

    def test_lintian_finds_no_error_or_warning(self):
        done = subprocess.run(["lintian", "--info", "--display-info", "--show-overrides",
                               self.dsc, self.changes],
                              capture_output=True, text=True, timeout=600)
        output = done.stdout + done.stderr
        self.assertEqual([line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:")],
                         [], output)
        self.assertEqual(done.returncode, 0, output)
        # The one override shows that lintian read the binary package.
        self.assertIn("O: kestrova: initial-upload-closes-no-bugs", done.stdout)

    def test_files(self):
        expected = (["usr/" + path for path in program_files(manual_page="kestrova.1.gz")]
                    + ["usr/share/doc/kestrova/changelog.Debian.gz",
                       "usr/share/doc/kestrova/copyright",
                       "usr/share/lintian/overrides/kestrova"])
        self.assertEqual(files_below(self.root), sorted(expected))
        program = os.path.join(self.root, "usr/bin/kestrova")
        self.assertTrue(os.access(program, os.X_OK))

        fields = dict(re.findall(r"^ ?(\S+): (.*)$", run(["dpkg-deb", "-I", self.deb]), re.M))
        self.assertIn("wine", fields["Suggests"].split(", "))
        self.assertIn("libqt6widgets6", fields["Depends"])

        # Stripped, with its debugging information in the -dbgsym package.
        self.assertNotIn(".debug_info", sections(program))
        symbols = os.path.join(self.folder.name, "dbgsym")
        run(["dpkg-deb", "-x", self.dbgsym, symbols])
        identity = build_id(program)
        debug = os.path.join(symbols, "usr/lib/debug/.build-id", identity[:2],
                             identity[2:] + ".debug")
        self.assertIn(".debug_info", sections(debug))

    def test_software_centre_metadata(self):
        metainfo = os.path.join(self.root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        done = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual([line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:")],
                         [], done.stdout)

        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        launchable = component.find("launchable[@type='desktop-id']").text
        entry = os.path.join(self.root, "usr/share/applications", launchable)
        self.assertTrue(os.path.isfile(entry), f"the launchable {launchable} is not in the package")
        self.assertEqual([r.get("version") for r in component.iterfind("releases/release")],
                         [self.upstream])
        for element in ("summary", "description", "screenshots/screenshot/image",
                        "content_rating"):
            self.assertIsNotNone(component.find(element), element)

    def test_desktop_entry(self):
        check_desktop_entry(self, os.path.join(self.root, "usr"))

    def test_manual_page(self):
        page = os.path.join(self.root, "usr/share/man/man1/kestrova.1.gz")
        done = subprocess.run(["man", "--warnings=w", "-E", "UTF-8", "-l", page],
                              capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        text = re.sub(r".\x08", "", done.stdout)
        self.assertIn("kestrova - a small launcher for emulators", text)
        self.assertIn("/usr/share/kestrova/", text)

    def test_unpacked_program_finds_its_pictures(self):
        display = Display()
        self.addCleanup(display.stop)
        check_finds_its_pictures(self, display, os.path.join(self.root, "usr"), "pec",
                                 "pecbut.ico")


if __name__ == "__main__":
    unittest.main()

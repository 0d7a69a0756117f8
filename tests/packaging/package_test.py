#!/usr/bin/env python3
"""The Debian package and the per-user install, made from the build tree given:

    package_test.py SOURCE_DIR BUILD_DIR

The package is made with scripts/make-package (what make package runs on the Release tree) into
a scratch folder; its fields, its file list and its desktop entry are checked, and the program
unpacked from it must open its window under Xvfb with a fresh data folder. (make package runs
lintian on the Release package: on this tree's package it would add a minute.)
scripts/user-install (make install / make uninstall) must leave a prefix as it was.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = None
BUILD = None
APP_ID = "com.lumoracast.app"
ICON_SIZES = {"32x32": 32, "128x128": 128, "256x256": 256}


def run(argv, **kwargs):
    """Runs argv and returns its output; fails the test with its output when it fails."""
    proc = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if proc.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (argv, proc.returncode, proc.stdout,
                                                      proc.stderr))
    return proc.stdout


def project_version():
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    raise AssertionError("no project version in the build tree")


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def desktop_entry(path):
    """The keys of the entry's [Desktop Entry] group."""
    keys = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            line = line.rstrip("\n")
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


def unquote_exec(value):
    """The program of an Exec value: the entry's text escapes, then its own quoting."""
    text = value.replace("\\\\", "\\")
    if text.startswith('"'):
        assert text.endswith('"'), value
        out, i = [], 1
        while i < len(text) - 1:
            if text[i] == "\\":
                i += 1
            out.append(text[i])
            i += 1
        text = "".join(out)
    return text.replace("%%", "%")


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class DisplayedProgram:
    """Xvfb with a D-Bus session; the program started in it, ended with the object."""

    def __init__(self, program, home):
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.display = ":" + self.xvfb.stdout.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display, HOME=home,
                        XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"),
                        XDG_RUNTIME_DIR=home, ASAN_OPTIONS="detect_leaks=0")
        self.log = open(os.path.join(home, "program.log"), "w+", encoding="utf-8")
        self.program = subprocess.Popen(["dbus-run-session", "--", program], env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)

    def window_shown(self, title, seconds=120):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.program.poll() is None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                    "^%s$" % title], env=self.env, capture_output=True)
            if found.returncode == 0 and found.stdout.strip():
                return True
            time.sleep(0.25)
        return False

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def close(self):
        if self.program.poll() is None:
            os.killpg(self.program.pid, signal.SIGTERM)
            try:
                self.program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.program.pid, signal.SIGKILL)
                self.program.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        self.xvfb.stdout.close()
        self.log.close()


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="lumora-package-")
        out = run([os.path.join(SOURCE, "scripts", "make-package"), BUILD,
                   os.path.join(cls.scratch, "out")])
        cls.package = out.strip().splitlines()[-1]
        cls.root = os.path.join(cls.scratch, "root")
        run(["dpkg-deb", "-x", cls.package, cls.root])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.package, name]).strip()

    def test_name_and_fields(self):
        arch = run(["dpkg", "--print-architecture"]).strip()
        version = project_version()
        self.assertEqual(os.path.basename(self.package), "lumoracast_%s_%s.deb" % (version, arch))
        self.assertEqual(self.field("Package"), "lumoracast")
        self.assertEqual(self.field("Version"), version)
        self.assertEqual(self.field("Architecture"), arch)
        self.assertEqual(self.field("Section"), "video")
        self.assertTrue(self.field("Maintainer"))
        self.assertTrue(self.field("Description"))
        # Computed from the program's libraries, with their versions.
        depends = [part.strip() for part in self.field("Depends").split(",")]
        names = {part.split()[0] for part in depends}
        for library in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libmpv2", "libsqlite3-0",
                        "libcurl4", "libsodium23", "libsecret-1-0"):
            self.assertIn(library, names, depends)
        self.assertTrue(any("(>=" in part for part in depends), depends)

    def test_file_list(self):
        listing = run(["dpkg-deb", "-c", self.package]).splitlines()
        files = {}
        for line in listing:
            parts = line.split(None, 5)
            mode, owner, path = parts[0], parts[1], parts[5]
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files[path.lstrip(".")] = mode
        expected = {"/usr/bin/lumoracast": "-rwxr-xr-x",
                    "/usr/share/applications/%s.desktop" % APP_ID: "-rw-r--r--",
                    "/usr/share/doc/lumoracast/copyright": "-rw-r--r--",
                    "/usr/share/doc/lumoracast/changelog.gz": "-rw-r--r--",
                    "/usr/share/man/man1/lumoracast.1.gz": "-rw-r--r--"}
        for size in ICON_SIZES:
            expected["/usr/share/icons/hicolor/%s/apps/%s.png" % (size, APP_ID)] = "-rw-r--r--"
        self.assertEqual(files, expected)
        for size, pixels in ICON_SIZES.items():
            icon = os.path.join(self.root, "usr/share/icons/hicolor/%s/apps/%s.png" % (size, APP_ID))
            self.assertEqual(png_size(icon), (pixels, pixels), size)

    def test_desktop_entry(self):
        entry = os.path.join(self.root, "usr/share/applications/%s.desktop" % APP_ID)
        run(["desktop-file-validate", entry])
        keys = desktop_entry(entry)
        self.assertEqual(keys["Exec"], "/usr/bin/lumoracast")
        self.assertEqual(keys["Icon"], APP_ID)
        self.assertEqual(keys["Name"], "Lumoracast")
        self.assertTrue(keys["Comment"])
        self.assertEqual(keys["Categories"], "AudioVideo;Video;Player;TV;")

    def test_unpacked_program_opens_its_window(self):
        home = os.path.join(self.scratch, "home")
        os.makedirs(home)
        shown = DisplayedProgram(os.path.join(self.root, "usr/bin/lumoracast"), home)
        try:
            ok = shown.window_shown("Lumoracast")
            self.assertTrue(ok, "no window; the program said:\n" + shown.output())
            self.assertTrue(os.path.isdir(os.path.join(home, "data", APP_ID)),
                            "the data folder is made in the fresh data home")
        finally:
            shown.close()


class UserInstallTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="lumora-user-install-")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def user_install(self, *args):
        return run([os.path.join(SOURCE, "scripts", "user-install"), *args])

    def test_install_then_uninstall_leaves_the_prefix_as_it_was(self):
        cases = [
            # Empty, with a path the entry must quote. CMake takes a backslash in a prefix for a
            # folder separator: none here.
            ("an empty prefix the entry must quote", "with space $HOME `x` \"q\" %u", []),
            ("a prefix that does not exist yet", "new/deeper", None),
            ("a prefix that holds other programs", "shared", ["bin/other", "share/icons/keep"]),
        ]
        for what, name, before in cases:
            with self.subTest(what):
                prefix = os.path.join(self.scratch, name)
                if before is not None:
                    os.makedirs(prefix)
                for rel in before or []:
                    os.makedirs(os.path.dirname(os.path.join(prefix, rel)), exist_ok=True)
                    with open(os.path.join(prefix, rel), "w", encoding="utf-8") as file:
                        file.write(rel)
                self.user_install("install", BUILD, prefix)
                if before:
                    # Again: the second install replaces the first and keeps its record of the
                    # folders the first one made.
                    self.user_install("install", BUILD, prefix)

                program = os.path.join(prefix, "bin", "lumoracast")
                self.assertTrue(os.access(program, os.X_OK))
                entry = os.path.join(prefix, "share/applications/%s.desktop" % APP_ID)
                run(["desktop-file-validate", entry])
                self.assertEqual(unquote_exec(desktop_entry(entry)["Exec"]), program)
                for size, pixels in ICON_SIZES.items():
                    icon = os.path.join(prefix, "share/icons/hicolor/%s/apps/%s.png" % (size, APP_ID))
                    self.assertEqual(png_size(icon), (pixels, pixels))

                self.user_install("uninstall", prefix)
                if before is None:
                    self.assertFalse(os.path.exists(prefix), os.listdir(self.scratch))
                    os.removedirs(os.path.dirname(prefix))
                else:
                    self.assertEqual(files_under(prefix), set(before))
                    left = {os.path.relpath(folder, prefix) for folder, _, _ in os.walk(prefix)}
                    expected = {"."} | {os.path.dirname(rel) for rel in before}
                    expected |= {os.path.dirname(d) for d in expected if d not in (".", "")}
                    expected.discard("")
                    self.assertEqual(left, expected)
                    shutil.rmtree(prefix)
        self.assertEqual(os.listdir(self.scratch), [])

    def test_uninstall_of_a_prefix_without_a_copy_fails_and_removes_nothing(self):
        keep = os.path.join(self.scratch, "bin", "lumoracast")
        os.makedirs(os.path.dirname(keep))
        with open(keep, "w", encoding="utf-8") as file:
            file.write("someone else's")
        proc = subprocess.run([os.path.join(SOURCE, "scripts", "user-install"), "uninstall",
                               self.scratch], capture_output=True, text=True)
        self.assertNotEqual(proc.returncode, 0)
        self.assertEqual(files_under(self.scratch), {"bin/lumoracast"})


if __name__ == "__main__":
    SOURCE, BUILD = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/env python3
"""scripts/install-deps while another package manager run holds apt's and dpkg's locks:

    install_deps_test.py SOURCE_DIR

A fresh machine's own update often holds them at first boot. The script must wait for them,
saying so, and then install; a lock it may not even open (not root) it must not wait for. The
locks are the real ones; only the package list is steered (one installed package reported
missing) and apt's update is kept off the network.
"""
import fcntl
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
LISTS_LOCK = "/var/lib/apt/lists/lock"
FRONTEND_LOCK = "/var/lib/dpkg/lock-frontend"
LOCKS = [LISTS_LOCK, FRONTEND_LOCK, "/var/cache/apt/archives/lock"]
NOBODY = 65534

STUB_DPKG_QUERY = """#!/bin/sh
/usr/bin/dpkg-query "$@" | grep -v "^$STUB_MISSING\t"
"""
# update reads no sources and writes its cache to the scratch folder: the lists lock is the real
# one (unless STUB_LISTS names another lists folder), the lists stay as they are. install is the
# real one, of a package already installed. apt's stderr is kept to compare with the script's.
STUB_APT_GET = """#!/bin/sh
log="$STUB_DIR/apt-get.log"
call="$*"
if [ "$1" = update ] || [ "$2" = update ]; then
  [ -z "$STUB_LISTS" ] || set -- -o Dir::State::Lists="$STUB_LISTS" "$@"
  /usr/bin/apt-get -o Dir::Cache="$STUB_DIR/cache" -o Dir::Etc::SourceList="$STUB_DIR/sources" \\
    -o Dir::Etc::SourceParts="$STUB_DIR/parts" -o APT::Get::List-Cleanup=false "$@" \\
    2>"$STUB_DIR/apt-get.err"
else
  /usr/bin/apt-get "$@" 2>"$STUB_DIR/apt-get.err"
fi
rc=$?
cat "$STUB_DIR/apt-get.err" >&2
echo "$call rc=$rc" >>"$log"
exit $rc
"""
# A sudo that grants nothing, as in a container without one: apt-get runs as the caller.
STUB_SUDO = """#!/bin/sh
exec "$@"
"""
WAITING = "waiting for it"


def wanted_installed_package():
    for apt_list in sorted(pathlib.Path(SOURCE, "scripts", "deps").glob("*.apt")):
        for line in apt_list.read_text().splitlines():
            name = line.split("#")[0].strip()
            if name and subprocess.run(["dpkg-query", "-W", "-f=${Status}", name],
                                       capture_output=True, text=True).stdout == \
                    "install ok installed":
                return name
    return None


def hold(paths):
    fds = []
    for path in paths:
        fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
        fds.append(fd)
        fcntl.lockf(fd, fcntl.LOCK_EX)
    return fds


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("apt-get") and shutil.which("setpriv"),
                     "needs root, apt and setpriv")
class InstallDepsTest(unittest.TestCase):
    def setUp(self):
        self.package = wanted_installed_package()
        self.assertIsNotNone(self.package)
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.stubs = pathlib.Path(scratch.name)
        (self.stubs / "cache" / "archives" / "partial").mkdir(parents=True)
        (self.stubs / "lists" / "partial").mkdir(parents=True)
        (self.stubs / "parts").mkdir()
        (self.stubs / "sources").write_text("")
        for name, text in (("dpkg-query", STUB_DPKG_QUERY), ("apt-get", STUB_APT_GET),
                           ("sudo", STUB_SUDO)):
            (self.stubs / name).write_text(text)
            (self.stubs / name).chmod(0o755)
        self.log = self.stubs / "apt-get.log"

    def start(self, user=None, **env):
        env = dict(os.environ, PATH=f"{self.stubs}:{os.environ['PATH']}",
                   STUB_DIR=str(self.stubs), STUB_MISSING=self.package, **env)
        command = [f"{SOURCE}/scripts/install-deps"]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
                       *command]
        return subprocess.Popen(command, env=env, text=True, start_new_session=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def read_until_waiting(self, script):
        """stderr up to the script's waiting line, or all of it if it ends without one."""
        lines = []
        while line := script.stderr.readline():
            lines.append(line)
            if WAITING in line:
                break
        return "".join(lines)

    def calls(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def test_waits_for_the_lock_and_then_installs(self):
        # (case, locks held, the step that finds them held)
        cases = [
            ("every lock, from the update on", LOCKS, "update"),
            # First boot: unattended-upgrades' dpkg run takes it once the update went through.
            ("dpkg's frontend lock alone, after the update", [FRONTEND_LOCK], "install"),
        ]
        for case, locks, step in cases:
            with self.subTest(case):
                self.log.unlink(missing_ok=True)
                fds = hold(locks)
                try:
                    script = self.start()
                    err = self.read_until_waiting(script)
                    waited = WAITING in err
                finally:
                    for fd in fds:
                        os.close(fd)
                out, rest = script.communicate(timeout=300)
                self.assertTrue(waited, f"install-deps ended while the lock was held: {err}")
                err += rest
                self.assertEqual(script.returncode, 0, out + err)
                self.assertIn("another package manager run holds its lock", err)
                calls = self.calls()
                refused = {call.split()[0] for call in calls if not call.endswith("rc=0")}
                self.assertEqual(refused, {step}, calls)
                succeeded = [call for call in calls if call.endswith("rc=0")]
                self.assertEqual(len(succeeded), 2, calls)
                self.assertIn("update", succeeded[0])
                self.assertIn(f"install -y -qq {self.package}", succeeded[1])

    def test_fails_at_once_with_apts_words_on_a_lock_it_may_not_open(self):
        # Run as nobody, with a sudo that grants nothing. (step, environment, apt's words)
        cases = [
            ("update", {}, [
                f"E: Could not open lock file {LISTS_LOCK} - open (13: Permission denied)",
                "E: Unable to lock directory /var/lib/apt/lists/",
            ]),
            # The update goes through on lists of the scratch folder's own.
            ("install", {"STUB_LISTS": str(self.stubs / "lists")}, [
                f"E: Could not open lock file {FRONTEND_LOCK} - open (13: Permission denied)",
                f"E: Unable to acquire the dpkg frontend lock ({FRONTEND_LOCK}), are you root?",
            ]),
        ]
        subprocess.run(["chown", "-R", f"{NOBODY}:{NOBODY}", self.stubs], check=True)
        self.stubs.chmod(0o755)
        for step, env, words in cases:
            with self.subTest(step):
                self.log.unlink(missing_ok=True)
                script = self.start(user=NOBODY, **env)
                err = self.read_until_waiting(script)
                if WAITING in err:
                    os.killpg(script.pid, signal.SIGTERM)
                    script.communicate()
                    self.fail(f"install-deps waits for a lock it may not open: {err}")
                out, rest = script.communicate(timeout=300)
                err += rest
                self.assertNotEqual(script.returncode, 0, out + err)
                for line in words:
                    self.assertIn(line, err)
                apt_err = (self.stubs / "apt-get.err").read_text()
                self.assertIn(apt_err, err)
                calls = self.calls()
                self.assertEqual(len(calls), 1 if step == "update" else 2, calls)
                self.assertTrue(calls[-1].startswith(step) and not calls[-1].endswith("rc=0"),
                                calls)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()

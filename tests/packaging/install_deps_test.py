#!/usr/bin/env python3
"""scripts/install-deps while another package manager run holds apt's and dpkg's locks:

    install_deps_test.py SOURCE_DIR

A fresh machine's own update often holds them at first boot. The script must wait for them,
saying so, and then install. The locks are the real ones; only the package list is steered (one
installed package reported missing) and apt's update is kept off the network.
"""
import fcntl
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SOURCE = None
LOCKS = ["/var/lib/apt/lists/lock", "/var/lib/dpkg/lock-frontend", "/var/cache/apt/archives/lock"]

STUB_DPKG_QUERY = """#!/bin/sh
/usr/bin/dpkg-query "$@" | grep -v "^$STUB_MISSING\t"
"""
# update reads no sources and writes its cache to the scratch folder: the lists lock is the real
# one, the lists stay as they are. install is the real one, of a package already installed.
STUB_APT_GET = """#!/bin/sh
log="$STUB_DIR/apt-get.log"
if [ "$1" = update ] || [ "$2" = update ]; then
  /usr/bin/apt-get -o Dir::Cache="$STUB_DIR/cache" -o Dir::Etc::SourceList="$STUB_DIR/sources" \\
    -o Dir::Etc::SourceParts="$STUB_DIR/parts" -o APT::Get::List-Cleanup=false "$@"
else
  /usr/bin/apt-get "$@"
fi
rc=$?
echo "$* rc=$rc" >>"$log"
exit $rc
"""


def wanted_installed_package():
    for apt_list in sorted(pathlib.Path(SOURCE, "scripts", "deps").glob("*.apt")):
        for line in apt_list.read_text().splitlines():
            name = line.split("#")[0].strip()
            if name and subprocess.run(["dpkg-query", "-W", "-f=${Status}", name],
                                       capture_output=True, text=True).stdout == \
                    "install ok installed":
                return name
    return None


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("apt-get"), "needs root and apt")
class InstallDepsTest(unittest.TestCase):
    def test_waits_for_another_package_manager_run_and_then_installs(self):
        package = wanted_installed_package()
        self.assertIsNotNone(package)
        with tempfile.TemporaryDirectory() as scratch:
            stubs = pathlib.Path(scratch)
            (stubs / "cache" / "archives" / "partial").mkdir(parents=True)
            (stubs / "parts").mkdir()
            (stubs / "sources").write_text("")
            for name, text in (("dpkg-query", STUB_DPKG_QUERY), ("apt-get", STUB_APT_GET)):
                (stubs / name).write_text(text)
                (stubs / name).chmod(0o755)

            held = threading.Event()
            release = threading.Event()

            def hold_locks():
                fds = []
                for path in LOCKS:
                    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
                    fcntl.lockf(fd, fcntl.LOCK_EX)
                    fds.append(fd)
                held.set()
                release.wait()
                for fd in fds:
                    os.close(fd)

            holder = threading.Thread(target=hold_locks)
            holder.start()
            held.wait()
            env = dict(os.environ, PATH=f"{stubs}:{os.environ['PATH']}", STUB_DIR=str(stubs),
                       STUB_MISSING=package)
            script = subprocess.Popen([f"{SOURCE}/scripts/install-deps"], env=env, text=True,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                # Until it says it waits: a script that fails at once has ended by then.
                log = stubs / "apt-get.log"
                while script.poll() is None and not (log.exists() and "rc=100" in log.read_text()):
                    time.sleep(0.1)
                time.sleep(1)
                self.assertIsNone(script.poll(), "install-deps ended while the lock was held")
            finally:
                release.set()
                holder.join()
            out, err = script.communicate(timeout=300)
            self.assertEqual(script.returncode, 0, out + err)
            self.assertIn("another package manager run holds its lock", err)
            self.assertIn("waiting for it", err)
            calls = log.read_text().splitlines()
            succeeded = [call for call in calls if call.endswith("rc=0")]
            self.assertEqual(len(succeeded), 2, calls)
            self.assertIn("update", succeeded[0])
            self.assertIn(f"install -y -qq {package}", succeeded[1])


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()

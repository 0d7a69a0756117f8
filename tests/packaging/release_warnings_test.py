#!/usr/bin/env python3
"""The Release program and the headless driver build without a warning, as make run and make
package build them (the same options, unity batches and all: GCC 12 judges a join once it is
inlined, so a warning may show only there):

    release_warnings_test.py SOURCE_DIR BUILD_DIR

The tree is kept in BUILD_DIR/release-warnings, so a later run compiles only what changed; a run
that saw a warning removes it, so the next one compiles everything again and sees it too.
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

SOURCE = None
BUILD = None
WARNING = re.compile(r"\bwarning\b", re.IGNORECASE)


class ReleaseWarnings(unittest.TestCase):
    def test_the_release_program_and_the_headless_driver_build_without_a_warning(self):
        tree = os.path.join(BUILD, "release-warnings")
        jobs = str(max(2, min(4, (os.cpu_count() or 2) // 2)))
        configure = subprocess.run(
            ["cmake", "-S", SOURCE, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
            capture_output=True, text=True)
        self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
        build = subprocess.run(
            ["cmake", "--build", tree, "-j", jobs, "--target", "lumoracast", "lumoracast-headless"],
            capture_output=True, text=True)
        output = build.stdout + build.stderr
        warned = [line for line in output.splitlines() if WARNING.search(line)]
        if build.returncode != 0 or warned:
            shutil.rmtree(tree, ignore_errors=True)
        self.assertEqual(build.returncode, 0, output)
        self.assertEqual(warned, [], output)


if __name__ == "__main__":
    SOURCE, BUILD = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])

#!/usr/bin/env python3
"""What the README's make goals build, read from `make -n` in the source folder:

    make_goals_test.py SOURCE_DIR

make run, make package and make install build the Release program alone; make bench and make
load, which run the tree's benchmarks and load round, build the whole Release tree.
"""
import subprocess
import sys
import unittest

SOURCE = None


def planned_builds(goal):
    """The cmake --build lines make would run for goal, and the commands after the last one."""
    proc = subprocess.run(["make", "-n", "-C", SOURCE, "--no-print-directory", goal],
                          capture_output=True, text=True, check=True)
    lines = [line.strip() for line in proc.stdout.splitlines() if line.strip()]
    builds = [i for i, line in enumerate(lines) if line.startswith("cmake --build")]
    return [lines[i] for i in builds], " ".join(lines[builds[-1] + 1:] if builds else lines)


class MakeGoals(unittest.TestCase):
    def test_each_goal_builds_what_it_runs(self):
        cases = [
            # goal, whole tree, what it runs once built
            ("run", False, "scripts/run-program build-release"),
            ("package", False, "scripts/make-package build-release"),
            ("install", False, "scripts/user-install install build-release"),
            ("bench", True, "scripts/run-benchmarks build-release"),
            ("load", True, "scripts/run-load build-release"),
        ]
        for goal, whole_tree, then in cases:
            with self.subTest(goal=goal):
                builds, after = planned_builds(goal)
                self.assertEqual(len(builds), 1, builds)
                self.assertTrue(builds[0].startswith("cmake --build build-release "), builds[0])
                if whole_tree:
                    self.assertNotIn("--target", builds[0])
                else:
                    self.assertTrue(builds[0].endswith("--target lumoracast"), builds[0])
                self.assertIn(then, after)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()

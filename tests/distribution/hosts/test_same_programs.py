"""What the Debian 12 and Debian 13 build hosts, amd64 and i386, built
(copied out by test_host.py): the same dynamic needs, imports and versions,
both hash tables, the same bytes and statuses from the table of runs
(tests/run_table.sh), and start-up costs that agree, all run here."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from elf import hash_tables, imports, needed  # noqa: E402
from harness import command, setting  # noqa: E402

WORK = Path(setting("WORK_DIR"))
SUITES = setting("HOSTS").split(",")  # SUITE-ARCH
PROGRAMS = ["hello/hello", "quadratic/quadratic"]


def built(suite):
    folder = WORK / f"{suite}-programs"
    if not folder.exists():
        raise AssertionError(f"nothing built on {suite}: its host test did not pass")
    return folder


def dynamic_facts(path):
    return {"needed": needed(path), "imports": imports(path), "hash tables": hash_tables(path)}


class SamePrograms(unittest.TestCase):
    def test_same_needs_imports_and_hash_tables(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                facts = {suite: dynamic_facts(built(suite) / program) for suite in SUITES}
                first = facts[SUITES[0]]
                self.assertEqual(first["needed"], ["libc.so.6"])
                self.assertEqual(first["hash tables"], ["GNU_HASH", "HASH"])
                self.assertEqual(set(first["imports"].values()), {"GLIBC_2.0"})
                for suite in SUITES[1:]:
                    self.assertEqual(facts[suite], first, f"{suite} against {SUITES[0]}")

    def test_same_table_of_runs(self):
        tables = {suite: command([setting("RUN_TABLE"), str(built(suite) / PROGRAMS[0]),
                                         str(built(suite) / PROGRAMS[1])],
                                        capture_output=True, check=True, timeout=600).stdout
                  for suite in SUITES}
        for suite in SUITES[1:]:
            with self.subTest(host=suite):
                self.assertEqual(tables[suite].decode(), tables[SUITES[0]].decode(),
                                 f"{suite} against {SUITES[0]}")

    def test_start_up_costs_agree(self):
        # Each program's cost as a multiple of the empty main built beside
        # it, printed, and within 2% between the hosts: the same programs
        # cost the same wherever they were built.
        ratios = {}
        for suite in SUITES:
            result = command([setting("STARTUP_COST"), str(built(suite))],
                                    env={**os.environ, "COUNTER": setting("COUNTER")},
                                    capture_output=True, text=True, timeout=600)
            print(f"built on {suite}:\n{result.stdout}", file=sys.stderr)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            ratios[suite] = {line.split()[0]: float(line.split()[2])
                             for line in result.stdout.splitlines()[2:]}
        for program in ("hello", "quadratic"):
            with self.subTest(program=program):
                figures = [ratios[suite][program] for suite in SUITES]
                self.assertLessEqual(max(figures) - min(figures), 0.02, ratios)


if __name__ == "__main__":
    unittest.main()

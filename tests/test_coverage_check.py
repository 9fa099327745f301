"""coverage_check.py, the coverage report's verdict, on made-up gcovr
reports: it passes only where every metric it is asked for is counted, on
something, and whole."""

import json
import sys
import tempfile
import unittest
from pathlib import Path

from harness import command

CHECK = Path(__file__).resolve().parent / "coverage_check.py"


def summary(lines=(4, 4), branches=(2, 2)):
    """A --json-summary of one file; None for a metric gcovr left out."""
    totals = {}
    for metric, counts in (("line", lines), ("branch", branches)):
        if counts is not None:
            totals[f"{metric}_total"], totals[f"{metric}_covered"] = counts
    return {**totals, "files": [{"filename": "quadratic/quadratic.cpp", **totals}]}


def report(*decisions):
    """A --json report of one file, a line for each decision given: (the
    decision gcovr gives it, or None for a line it has none for, the counts of
    the line's branches, and whether the line is excluded)."""
    lines = []
    for number, (decision, branch_counts, excluded) in enumerate(decisions, 1):
        line = {"line_number": number, "count": 1, "gcovr/excluded": excluded, "gcovr/noncode": False,
                "branches": [{"count": c} for c in branch_counts]}
        if decision != "absent":
            line["gcovr/decision"] = decision
        lines.append(line)
    return {"files": [{"file": "quadratic/quadratic.cpp", "lines": lines}]}


WHOLE = report(({"type": "conditional", "count_true": 3, "count_false": 1}, [3, 1], False),
               ({"type": "switch", "count": 2}, [2], False), (None, [], False))

CASES = [
    # (what, summary, report, metrics, passes, what it says)
    ("every metric whole", summary(), WHOLE, ["line", "branch", "decision"], True, "decisions: 3 of 3 taken"),
    ("a line untaken", summary(lines=(4, 3)), WHOLE, ["line", "branch", "decision"], False,
     "not every line"),
    ("a branch untaken alone", summary(branches=(2, 1)), WHOLE, ["line", "branch", "decision"], False,
     "not every branch"),
    ("a decision's outcome untaken", summary(),
     report(({"type": "conditional", "count_true": 3, "count_false": 0}, [3, 0], False)),
     ["decision"], False, "not every decision"),
    ("branches that gcovr 5's summary leaves out", summary(branches=None), WHOLE, ["line", "branch"], False,
     "no branches counted"),
    ("decisions that no line carries", summary(), report(("absent", [1, 1], False)), ["decision"], False,
     "no decisions counted"),
    ("lines counted on nothing", summary(lines=(0, 0)), WHOLE, ["line"], False, "no lines counted"),
    ("no metric asked for", summary(), WHOLE, [], False, "no metric"),
    ("an uncheckable decision, its branches all taken", summary(),
     report(({"type": "uncheckable"}, [2, 1, 1, 1], False)), ["decision"], True, "decisions: 2 of 2"),
    ("an uncheckable decision, a branch untaken", summary(),
     report(({"type": "uncheckable"}, [2, 0, 1, 1], False)), ["decision"], False, "not every decision"),
    ("an excluded line's untaken decision", summary(),
     report(({"type": "conditional", "count_true": 0, "count_false": 0}, [0, 0], True),
            ({"type": "switch", "count": 1}, [1], False)), ["decision"], True, "decisions: 1 of 1"),
]


class CoverageCheck(unittest.TestCase):
    def test_cases(self):
        for what, made_summary, made_report, metrics, passes, says in CASES:
            with self.subTest(case=what), tempfile.TemporaryDirectory() as folder:
                paths = [Path(folder) / "summary.json", Path(folder) / "report.json"]
                for path, content in zip(paths, (made_summary, made_report)):
                    path.write_text(json.dumps(content))
                result = command([sys.executable, str(CHECK), *map(str, paths), *metrics], capture_output=True,
                                 text=True, timeout=60)
                self.assertEqual(result.returncode == 0, passes, result.stdout + result.stderr)
                self.assertIn(says, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()

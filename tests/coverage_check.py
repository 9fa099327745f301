"""Whether the tests took every line, branch and decision of the shipped
code, as gcovr counted them: lines and branches from its summary
(--json-summary), decisions from the lines of its full report (--json),
which gcovr 5's summary leaves out.  Each metric named must be counted, on
something, and whole: a metric missing from the reports, or counted on
nothing, fails as a shortfall does.  Prints each metric, then each file
short of one.

A decision gcovr calls uncheckable (a condition of several parts, whose
branches it cannot pair with the outcomes) counts as taken both ways when
every branch of its line was taken: each outcome is reached by one of them.

Run as   coverage_check.py SUMMARY REPORT METRIC...   (METRIC: line, branch, decision)"""

import json
import sys
from collections import defaultdict

PLURAL = {"line": "lines", "branch": "branches", "decision": "decisions"}


def decisions(report):
    """{file: (outcomes, taken)} of the decisions in gcovr's full report, or
    None where no line of it carries gcovr's decision analysis."""
    counted, analysed = defaultdict(lambda: [0, 0]), False
    for entry in report["files"]:
        for line in entry["lines"]:
            if "gcovr/decision" in line:
                analysed = True
            decision = line.get("gcovr/decision")
            if not decision or line.get("gcovr/excluded"):
                continue
            kind, tally = decision["type"], counted[entry["file"]]
            if kind == "conditional":
                tally[0] += 2
                tally[1] += (decision["count_true"] > 0) + (decision["count_false"] > 0)
            elif kind == "switch":
                tally[0] += 1
                tally[1] += decision["count"] > 0
            else:
                branches = line.get("branches", [])
                tally[0] += 2
                tally[1] += 2 if branches and all(b["count"] > 0 for b in branches) else 0
    return {name: tuple(t) for name, t in counted.items()} if analysed else None


def per_file(summary, report, metric):
    """{file: (total, covered)} of metric, or None where it is not counted."""
    if metric == "decision":
        return decisions(report)
    if summary.get(f"{metric}_total") is None:
        return None
    return {entry["filename"]: (entry[f"{metric}_total"], entry[f"{metric}_covered"])
            for entry in summary["files"]}


def main(summary_path, report_path, *metrics):
    with open(summary_path) as summary_file, open(report_path) as report_file:
        summary, report = json.load(summary_file), json.load(report_file)
    failures = []
    for metric in metrics:
        files = per_file(summary, report, metric)
        if files is None:
            failures.append(f"no {PLURAL[metric]} counted: this gcovr does not report them")
            continue
        total = sum(t for t, _ in files.values())
        covered = sum(c for _, c in files.values())
        print(f"{PLURAL[metric]}: {covered} of {total} taken")
        if total == 0:
            failures.append(f"no {PLURAL[metric]} counted: the report holds none")
        elif covered != total:
            failures.append(f"not every {metric} of the shipped code is taken by the tests")
            for name, (t, c) in sorted(files.items()):
                if c != t:
                    print(f"  {name}: {t - c} {PLURAL[metric]} untaken")
    if not metrics:
        failures.append("no metric to check")
    if failures:
        sys.exit("; ".join(failures))


if __name__ == "__main__":
    main(*sys.argv[1:])

"""The condition outcomes (GCC 14's MC/DC, -fcondition-coverage) that the
tests took of the shipped code (hello/, quadratic/, platform/), read from
gcov --conditions, which gcovr does not report yet.  An outcome counts as
taken where any translation unit took it (a header's inline code is
counted in each one that includes it).  Lines excluded from the coverage
report (GCOVR_EXCL_LINE, GCOVR_EXCL_BR_LINE, or between GCOVR_EXCL_START
and GCOVR_EXCL_STOP), each with its reason beside it, are left out here
too.  Prints the summary and each untaken outcome; fails unless every one
is taken.

Run as   condition_coverage.py SOURCE BINARY"""

import re
import subprocess
import sys
from pathlib import Path

SOURCE, BINARY = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
SHIPPED = ("hello/", "quadratic/", "platform/")


def excluded_lines(path):
    """The line numbers of path that the coverage report leaves out."""
    excluded, inside = set(), False
    for number, line in enumerate((SOURCE / path).read_text().splitlines(), 1):
        if "GCOVR_EXCL_START" in line:
            inside = True
        if inside or "GCOVR_EXCL_LINE" in line or "GCOVR_EXCL_BR_LINE" in line:
            excluded.add(number)
        if "GCOVR_EXCL_STOP" in line:
            inside = False
    return excluded


def conditions(gcda):
    """{(source, line): (outcomes, untaken outcomes)} of one translation unit."""
    # Run from the source folder, which -ffile-prefix-map leaves the paths
    # relative to.
    out = subprocess.run(["gcov", "--conditions", "--stdout", str(gcda)], cwd=SOURCE, capture_output=True,
                         text=True, timeout=300, check=True).stdout
    found, source, line = {}, None, 0
    for text in out.splitlines():
        header = re.match(r"\s*-:\s*0:Source:(.*)$", text)
        if header:
            source = header.group(1)
            continue
        numbered = re.match(r"\s*[^:]+:\s*(\d+):", text)
        if numbered:
            line = int(numbered.group(1))
            continue
        total = re.match(r"condition outcomes covered (\d+)/(\d+)", text)
        if total:
            found[(source, line)] = (int(total.group(2)), set())
            continue
        untaken = re.match(r"condition\s+(\d+) not covered \((.*)\)", text)
        if untaken:
            found[(source, line)][1].update((int(untaken.group(1)), outcome) for outcome in untaken.group(2).split())
    return found


def main():
    merged = {}
    for gcda in sorted(BINARY.rglob("*.gcda")):
        for key, (total, untaken) in conditions(gcda).items():
            if not key[0] or not key[0].startswith(SHIPPED):
                continue
            if key in merged:
                merged[key] = (total, merged[key][1] & untaken)
            else:
                merged[key] = (total, untaken)
    exclusions = {}
    counted = {key: value for key, value in merged.items()
               if key[1] not in exclusions.setdefault(key[0], excluded_lines(key[0]))}
    total = sum(outcomes for outcomes, _ in counted.values())
    untaken = sorted((source, line, condition, outcome) for (source, line), (_, missed) in counted.items()
                     for condition, outcome in missed)
    print(f"condition outcomes: {total - len(untaken)} of {total} taken")
    for source, line, condition, outcome in untaken:
        print(f"  {source}:{line}: condition {condition} never {outcome}")
    if total == 0:
        sys.exit("no condition outcomes counted: is the build made with -fcondition-coverage?")
    if untaken:
        sys.exit("not every condition outcome of the shipped code is taken by the tests")


main()

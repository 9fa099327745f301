#!/bin/sh
# What the tests took of the shipped code (hello/, quadratic/, platform/),
# from the coverage build's gcov counts: a summary here, an HTML report in
# BINARY/coverage/.  Fails unless every line, branch and decision is taken,
# or where the compiler counts them (CONSOLE_CONDITION_COVERAGE), every
# line, branch and condition outcome, but for those excluded with a comment that says why
# (GCOVR_EXCL_LINE, GCOVR_EXCL_BR_LINE, GCOVR_EXCL_START and
# GCOVR_EXCL_STOP in the source).
#   tests/coverage_report.sh SOURCE BINARY
set -eu
source=$(cd "$1" && pwd) binary=$(cd "$2" && pwd)
command -v gcovr >/dev/null || { echo "gcovr is not installed (Debian package gcovr): ./dev.sh install installs it" >&2; exit 1; }
mkdir -p "$binary/coverage"
# Where GCC counts each condition's outcomes, those stand for the decisions
# gcovr infers from the branches, which it no longer reads right from GCC
# 14's gcov (gcovr 7.2 knows nothing of conditions).
conditions=no decisions=--decisions
if grep -q '^CONSOLE_CONDITION_COVERAGE:INTERNAL=1$' "$binary/CMakeCache.txt"; then
    conditions=yes decisions=
fi
gcovr --root "$source" --object-directory "$binary" \
    --filter "$source/hello/" --filter "$source/quadratic/" --filter "$source/platform/" \
    --exclude-unreachable-branches $decisions --print-summary \
    --html-details "$binary/coverage/index.html" --json-summary "$binary/coverage/summary.json" \
    --txt "$binary/coverage/lines.txt"
gcovr --root "$source" --object-directory "$binary" \
    --filter "$source/hello/" --filter "$source/quadratic/" --filter "$source/platform/" \
    --exclude-unreachable-branches --branches --txt "$binary/coverage/branches.txt"
echo "HTML report: $binary/coverage/index.html; untaken lines and branches: $binary/coverage/lines.txt, branches.txt"
status=0
if [ "$conditions" = yes ]; then
    python3 "$source/tests/condition_coverage.py" "$source" "$binary" || status=1
fi
python3 - "$binary/coverage/summary.json" <<'PY' || status=1
import json, sys
summary = json.load(open(sys.argv[1]))
short = []
for metric in ("line", "branch", "decision"):
    total, covered = summary.get(f"{metric}_total"), summary.get(f"{metric}_covered")
    if total is None:
        continue
    print(f"{metric}s: {covered} of {total} taken")
    if covered != total:
        short.append(metric)
for entry in summary["files"]:
    gaps = [m for m in ("line", "branch", "decision")
            if entry.get(f"{m}_total") is not None and entry[f"{m}_covered"] != entry[f"{m}_total"]]
    if gaps:
        print(f"  {entry['filename']}: " + ", ".join(
            f"{entry[m + '_total'] - entry[m + '_covered']} {m}s untaken" for m in gaps))
if short:
    sys.exit("not every " + " and ".join(short) + " of the shipped code is taken by the tests")
PY
exit $status

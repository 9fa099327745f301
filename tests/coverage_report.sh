#!/bin/sh
# What the tests took of the shipped code (hello/, quadratic/, platform/),
# from the coverage build's gcov counts: a summary here, an HTML report in
# BINARY/coverage/.  Fails unless every line, branch and decision is taken,
# or where the compiler counts them (CONSOLE_CONDITION_COVERAGE), every
# line, branch and condition outcome, but for those excluded with a comment that says why
# (GCOVR_EXCL_LINE, GCOVR_EXCL_BR_LINE, GCOVR_EXCL_START and
# GCOVR_EXCL_STOP in the source); a metric that gcovr did not count fails
# too (coverage_check.py).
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
    --json "$binary/coverage/report.json" \
    --txt "$binary/coverage/lines.txt"
gcovr --root "$source" --object-directory "$binary" \
    --filter "$source/hello/" --filter "$source/quadratic/" --filter "$source/platform/" \
    --exclude-unreachable-branches --branches --txt "$binary/coverage/branches.txt"
echo "HTML report: $binary/coverage/index.html; untaken lines and branches: $binary/coverage/lines.txt, branches.txt"
status=0
if [ "$conditions" = yes ]; then
    python3 "$source/tests/condition_coverage.py" "$source" "$binary" || status=1
fi
metrics="line branch decision"
[ "$conditions" = no ] || metrics="line branch"
python3 "$source/tests/coverage_check.py" "$binary/coverage/summary.json" "$binary/coverage/report.json" \
    $metrics || status=1
exit $status

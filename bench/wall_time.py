#!/usr/bin/env python3
"""What a user waits for, in wall time, each pair interleaved in one run so
that the machine's mood falls on both alike; medians and their ratio.

  - a whole quadratic run solving 1 -3 2, the pause's shell included,
    against a program built the same way that only runs the pause;
  - 100 MiB of blanks before 1 -3 2, read from a file, by quadratic and by
    the textbook scanf("%d") solver.

The whole run is the pause's shell almost entirely, and its ratio moves by
more between runs than any goal could tell apart: it is printed only.  The
blanks have their goal (<= 1.0); the exit status is 1 when it is missed.

    bench/wall_time.py [build folder, default build-bench] [runs, default 15]"""

import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
environment = {"PATH": "/usr/bin:/bin"}


def seconds(program, stdin_path):
    with open(stdin_path, "rb") as stdin:
        start = time.perf_counter()
        subprocess.run([str(program)], stdin=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=environment, check=False, timeout=120)
        return time.perf_counter() - start


def compare(title, first, second, stdin_path, goal=None):
    times = {first: [], second: []}
    for _ in range(runs):
        for program in times:
            times[program].append(seconds(program, stdin_path))
    medians = {program: statistics.median(values) for program, values in times.items()}
    print(title)
    for program, median in medians.items():
        print(f"  {program.name:14} {median * 1000:9.2f} ms")
    ratio = medians[first] / medians[second]
    if goal is None:
        print(f"  ratio          {ratio:9.3f}")
        return True
    met = ratio <= goal
    print(f"  ratio          {ratio:9.3f}   goal <= {goal}{'' if met else '  MISSED'}")
    return met


with tempfile.TemporaryDirectory(dir=build) as scratch:
    equation = Path(scratch) / "equation"
    equation.write_bytes(b"1 -3 2\n")
    blanks = Path(scratch) / "blanks"
    with open(blanks, "wb") as out:
        chunk = b" " * (1 << 20)
        for _ in range(100):
            out.write(chunk)
        out.write(b"1 -3 2\n")
    met = [compare(f"whole run, pause included (median of {runs})",
                   build / "quadratic/quadratic", build / "bench/pause_only", equation),
           compare(f"100 MiB of blanks from a file (median of {runs})",
                   build / "quadratic/quadratic", build / "bench/scanf_solver", blanks, 1.0)]
sys.exit(0 if all(met) else 1)

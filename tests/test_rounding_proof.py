"""The fast path's error bound, proven by Gappa (quadratic/roots/roots_error.g)
for the SSE build and for every way the x87 build may hold its intermediate
results, and the rounding test's margin in fast_path.hpp checked against it."""

import itertools
import math
import os
import re
import subprocess
import unittest
from fractions import Fraction
from pathlib import Path

from harness import command, require

SOURCE = Path(os.environ["SOURCE_DIR"])
TEMPLATE = (SOURCE / "quadratic/roots/roots_error.g").read_text()
INTERMEDIATE = ["d", "s", "w"]
# The bound proven, relative: 4.0234375u (515/128 u), with u = 2^-53.
BOUND = Fraction(515, 2**60)


def builds():
    """(name, substitutions) for the SSE build and each x87 variant."""
    yield "sse", {**{f"FIRST_{x}": "rnd53" for x in INTERMEDIATE + ["far", "near"]},
                  **{f"THEN_{x}": "" for x in INTERMEDIATE}}
    for stored in itertools.product([False, True], repeat=len(INTERMEDIATE)):
        name = "x87, stored: " + (",".join(x for x, s in zip(INTERMEDIATE, stored) if s) or "none")
        yield name, {**{f"FIRST_{x}": "rnd64" for x in INTERMEDIATE + ["far", "near"]},
                     **{f"THEN_{x}": "rnd53" if s else "" for x, s in zip(INTERMEDIATE, stored)}}


def proven(substitutions, bound):
    """Whether Gappa proves the bound within a minute (the proofs that hold
    take well under a second); Gappa's output, for a failure message."""
    script = TEMPLATE
    for placeholder, rounding in sorted(substitutions.items(), key=lambda item: -len(item[0])):
        script = script.replace(placeholder, rounding)
    exponent = bound.denominator.bit_length() - 1  # a dyadic bound, as Gappa writes it
    script = script.replace("BOUND", f"{bound.numerator}b-{exponent}")
    try:
        result = command([require("gappa", "gappa")], input=script, capture_output=True, text=True,
                                timeout=60)
    except subprocess.TimeoutExpired:
        # Gappa 1.8 may go on searching for a bound it cannot prove.
        return False, "no proof within 60 s"
    return result.returncode == 0, result.stdout + result.stderr


def margin_in_code():
    source = (SOURCE / "quadratic/roots/fast_path.hpp").read_text()
    return int(re.search(r"rounding_margin_ulps = (\d+);", source).group(1))


class RoundingProof(unittest.TestCase):
    def test_bound_proven_for_every_build(self):
        for name, substitutions in builds():
            with self.subTest(build=name):
                ok, output = proven(substitutions, BOUND)
                self.assertTrue(ok, output)

    def test_a_smaller_bound_is_not_proven(self):
        # The proof can fail: u is below the true worst case (Gappa 1.8
        # takes some 25 s to give up on it, and longer on bounds nearer).
        ok, output = proven(next(builds())[1], Fraction(1, 2**53))
        self.assertFalse(ok, output)

    def test_margin_covers_the_proven_bound(self):
        # |value - root| <= BOUND |root|, and |value| < 2^53 units in its last
        # place, so value is within BOUND / (1 - BOUND) * 2^53 units of the
        # root.  A midpoint farther than that from value lies neither between
        # value and the root nor between value and the x87 register it was
        # stored from, which is within half a unit.  The rounding test trusts
        # distances of margin + 1 units and more.
        needed = BOUND / (1 - BOUND) * 2**53
        self.assertGreater(margin_in_code() + 1, needed,
                           f"the margin plus one unit must exceed {float(needed):.3f} units")


class ExactPathRanges(unittest.TestCase):
    def test_every_midpoint_it_compares_is_within_its_bounds(self):
        # Over 32-bit a != 0, b, c with D >= 0: sqrt(D) <= sqrt(b*b + 4|ac|)
        # <= sqrt(2^62 + 2^64), so the larger root |b| + sqrt(D) over 2|a| is
        # at most (2^31 + that) / 2, and the smaller nonzero one, 2|c| over
        # |b| + sqrt(D), at least 2 / (2^31 + that).  A binary32 value next
        # to a root, and a midpoint next to it, is within a factor 1 +- 2^-23.
        root_d_max = math.isqrt(2**62 + 2**64) + 1
        largest = Fraction(2**31 + root_d_max, 2) * (1 + Fraction(1, 2**23))
        smallest = Fraction(2, 2**31 + root_d_max) * (1 - Fraction(1, 2**23))
        source = (SOURCE / "quadratic/roots/exact_root.cpp").read_text()
        exponent = int(re.search(r"largest_m_exponent = (\d+);", source).group(1))
        self.assertLess(largest, 2**exponent)
        self.assertGreater(smallest, Fraction(1, 2**exponent))
        # Not loose by a factor of 2: 1, -2^31, -2^31 has a root beyond 2^31.
        self.assertGreater(largest, 2**31)
        self.assertLess(smallest, Fraction(1, 2**31))


if __name__ == "__main__":
    unittest.main()

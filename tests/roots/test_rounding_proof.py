"""The fast path's error bound, proven by Gappa (quadratic/roots/roots_error.g)
for binary64 arithmetic (the SSE build, and every architecture but the
x87's) and for every way the x87 build may hold its intermediate results.  The margin that fast_path.hpp derives from the bound is a
static_assert there."""

import itertools
import unittest
from fractions import Fraction
from pathlib import Path

from harness import TimedOut, command, require, setting

SOURCE = Path(setting("SOURCE_DIR"))
TEMPLATE = (SOURCE / "quadratic/roots/roots_error.g").read_text()
INTERMEDIATE = ["d", "s", "w"]
# The bound proven, relative: 4.0234375u (515/128 u), with u = 2^-53.
BOUND = Fraction(515, 2**60)


def builds():
    """(name, substitutions) for binary64 arithmetic and each x87 variant."""
    yield "sse", {**{f"FIRST_{x}": "rnd53" for x in INTERMEDIATE + ["far", "near"]},
                  **{f"THEN_{x}": "" for x in INTERMEDIATE}}
    for stored in itertools.product([False, True], repeat=len(INTERMEDIATE)):
        name = "x87, stored: " + (",".join(x for x, s in zip(INTERMEDIATE, stored) if s) or "none")
        yield name, {**{f"FIRST_{x}": "rnd64" for x in INTERMEDIATE + ["far", "near"]},
                     **{f"THEN_{x}": "rnd53" if s else "" for x, s in zip(INTERMEDIATE, stored)}}


def proven(substitutions, bound, timeout):
    """Whether Gappa proves the bound; Gappa's output, for a failure message.
    A Gappa still searching after timeout seconds raises TimedOut."""
    script = TEMPLATE
    for placeholder, rounding in sorted(substitutions.items(), key=lambda item: -len(item[0])):
        script = script.replace(placeholder, rounding)
    exponent = bound.denominator.bit_length() - 1  # a dyadic bound, as Gappa writes it
    script = script.replace("BOUND", f"{bound.numerator}b-{exponent}")
    result = command([require("gappa", "gappa")], input=script, capture_output=True, text=True,
                     timeout=timeout)
    return result.returncode == 0, result.stdout + result.stderr


class RoundingProof(unittest.TestCase):
    def test_bound_proven_for_every_build(self):
        for name, substitutions in builds():
            with self.subTest(build=name):
                # Each takes well under a second; the limit is for a
                # machine shared many times over.
                ok, output = proven(substitutions, BOUND, timeout=300)
                self.assertTrue(ok, output)

    def test_a_smaller_bound_is_not_proven(self):
        # The proof can fail: u is below the true worst case.  Gappa 1.4
        # gives up on it at once; Gappa 1.8 may search for minutes, and a
        # search that has found no proof when the wait ends has found none.
        try:
            ok, output = proven(next(builds())[1], Fraction(1, 2**53), timeout=60)
        except TimedOut:
            return
        self.assertFalse(ok, output)
        self.assertIn("some properties were not satisfied", output)


if __name__ == "__main__":
    unittest.main()

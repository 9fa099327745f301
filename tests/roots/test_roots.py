"""Every printed root is the correctly rounded binary32 value of the exact root.

The exact reference is tests/reference.py.  Each family of triples goes
through the real program (the printed result line) and, in larger numbers,
through the probe that prints the roots' bits, built both for i386 (x87) and
natively (SSE), which also runs the exact path alone.
"""

import math
import os
import random
import sys
import unittest
from fractions import Fraction
from math import isqrt
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from elf import needed  # noqa: E402
from harness import command, program, result_text, run_many, setting, solve_line
from reference import bits, correctly_rounded_roots, distance_to_midpoint  # noqa: E402

INT_MIN, INT_MAX = -2**31, 2**31 - 1
EXTREMES = [0, 1, -1, 2, -2, 2**16, -2**16, 46340, -46340, 46341, -46341, 2**30,
            INT_MAX, -INT_MAX, INT_MIN]


def has_real_roots(a, b, c):
    return a != 0 and b * b - 4 * a * c >= 0


def clamp(value):
    return INT_MIN <= value <= INT_MAX


def keep(triples):
    return [t for t in triples if all(clamp(x) for x in t) and has_real_roots(*t)]


def whole_range(rng, count):
    triples = []
    while len(triples) < count:
        triples += keep([tuple(rng.randint(INT_MIN, INT_MAX) for _ in range(3))])
    return triples


def small(rng, count):
    return keep([tuple(rng.randint(-60, 60) for _ in range(3)) for _ in range(count * 2)])[:count]


def cancelling(rng, count):
    """|b| large against a*c: the smaller root loses digits in the plain formula."""
    triples = []
    for _ in range(count):
        b = rng.choice([-1, 1]) * rng.randint(2**24, INT_MAX)
        triples.append((rng.choice([-1, 1]) * rng.randint(1, 2**12), b,
                        rng.choice([-1, 1]) * rng.randint(1, 2**12)))
    return keep(triples)


def nearly_double(rng, count):
    """b*b close to 4ac: the two roots almost meet."""
    triples = []
    while len(triples) < count:
        a = rng.choice([-1, 1]) * rng.randint(1, 2**rng.randint(1, 30))
        c = (1 if a > 0 else -1) * rng.randint(1, 2**rng.randint(1, 30))
        b = rng.choice([-1, 1]) * (isqrt(4 * a * c) + rng.randint(0, 3))
        triples += keep([(a, b, c)])
    return triples


def binary_fractions(rng, count):
    """a*(x - p/2^j)*(x - q): roots that are binary fractions, exact binary32
    values, and midpoints between two of them (25-bit p), which are ties."""
    triples = []
    while len(triples) < count:
        j = rng.randint(0, 6)
        p = rng.choice([-1, 1]) * rng.choice([rng.randint(1, 2**12), rng.randint(2**24, 2**25 - 1)])
        q = rng.randint(-3, 3)
        s = rng.choice([1, -1, 3])
        a = s * 2**j
        triples += keep([(a, -(s * p + a * q), s * p * q)])
    return triples


def near_midpoints(rng, count):
    """a*x*x - a*M*x + e, with M a binary32 midpoint 2^25 or more: one root is
    M - e/(aM) + ..., within 2^-52 of M relative, on either side of it."""
    triples = []
    while len(triples) < count:
        shift = rng.randint(0, 6)
        midpoint = (2 * rng.randint(2**23, 2**24 - 1) + 1) << shift  # odd 25-bit significand
        a = rng.randint(1, max(1, INT_MAX // midpoint))
        sign = rng.choice([1, -1])
        e = rng.choice([-1, 1]) * rng.randint(1, 6)
        a_signed = rng.choice([1, -1]) * a
        if abs(e) * 2**52 <= a * midpoint * midpoint:
            triples += keep([(a_signed, -sign * a_signed * midpoint, e)])
    return triples


def triples_in(name):
    """The "a b c" lines of a file beside this one."""
    lines = (Path(__file__).parent / name).read_text().splitlines()
    return [tuple(int(x) for x in line.split("#")[0].split()) for line in lines
            if line.strip() and not line.startswith("#")]


def found_near_midpoints():
    """Triples with a root of any size near a midpoint, found by a search."""
    return triples_in("near_midpoints.txt")


def nearest_to_a_midpoint(a, b, c):
    return min(distance_to_midpoint(a, b, c, sign) for sign in (1, -1))


def extremes():
    return keep([(a, b, c) for a in EXTREMES for b in EXTREMES for c in EXTREMES])


def families():
    rng = random.Random(20261222)
    return {
        "whole range": whole_range(rng, 20000),
        "small coefficients": small(rng, 10000),
        "cancelling": cancelling(rng, 5000),
        "nearly double roots": nearly_double(rng, 5000),
        "binary fractions and ties": binary_fractions(rng, 5000),
        "extremes": extremes(),
        "near midpoints": near_midpoints(rng, 3000),
        "near midpoints found by search": found_near_midpoints(),
        # What the exact path is there for: the SSE fast path alone misrounds them.
        "misrounded by the fast path alone": triples_in("fast_path_misrounds.txt"),
    }


def probe(path, triples, *arguments):
    text = "".join(f"{a} {b} {c}\n" for a, b, c in triples)
    out = command([path, *arguments], input=text, capture_output=True, text=True, check=True,
                         timeout=600).stdout
    return [line.split() for line in out.splitlines()]


def probe_paths():
    """The i386 build's probe, then the x86-64 one's where the build has it
    (CONSOLE_NATIVE_TOOLS), which sets the list."""
    if not os.environ.get("ROOTS_PROBES"):
        raise AssertionError("ROOTS_PROBES must name the probes, separated by colons")
    return setting("ROOTS_PROBES").split(":")


class AgainstReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.families = families()
        cls.expected = {name: [correctly_rounded_roots(*t) for t in triples]
                        for name, triples in cls.families.items()}

    def check_probe(self, path, *arguments):
        for name, triples in self.families.items():
            with self.subTest(family=name):
                lines = probe(path, triples, *arguments)
                self.assertEqual(len(lines), len(triples), "a line for each triple")
                differences = []
                for triple, fields, roots in zip(triples, lines, self.expected[name]):
                    want = [f"{bits(x):08x}" for x in roots]
                    # solve_quadratic's two roots, then the exact path's from
                    # each start, as many for the first root as for the second.
                    starts = (len(fields) - 2) // 2
                    exact = [want[i // starts] if got == "-" else got for i, got in enumerate(fields[2:])]
                    if fields[:2] != want or exact != [want[0]] * starts + [want[1]] * starts:
                        differences.append((triple, fields, want))
                self.assertEqual(differences[:5], [], f"{len(differences)} of {len(triples)} differ")

    def test_probes(self):
        for path in probe_paths():
            with self.subTest(probe=Path(path).name):
                self.check_probe(path)

    def test_x87_precision_control_narrowed_before_main(self):
        # 53 and 24 bits, as some libraries and runtimes leave the x87: the
        # roots stay correctly rounded.
        i386_probe = probe_paths()[0]
        for precision in ("53", "24"):
            with self.subTest(precision=precision):
                self.check_probe(i386_probe, precision)
                # D = -3, which 53 bits round to 0, and 24 bits to 2^33:
                # only the exact D says the roots are not real.
                lines = probe(i386_probe, [(1236387477, -1987821855, 798988141)], precision)
                self.assertEqual(lines[0][:2], ["ffc00000", "ffc00000"])

    def test_real_program(self):
        quadratic = [program("quadratic")]
        for name, triples in self.families.items():
            # Every extreme combination and every triple found by a search; a
            # sample of the larger families.
            whole = ("extremes", "near midpoints found by search", "misrounded by the fast path alone")
            step = 1 if name in whole else max(1, len(triples) // 300)
            chosen = range(0, len(triples), step)
            picked = [triples[i] for i in chosen]
            with self.subTest(family=name):
                runs = run_many(quadratic, [f"{a}\n{b}\n{c}\n".encode() for a, b, c in picked])
                differences = []
                for i, result in zip(chosen, runs):
                    first, second = self.expected[name][i]
                    want = result_text(f"{first:f}", f"{second:f}")
                    if result.status != 0 or solve_line(result.stdout) != want:
                        differences.append((triples[i], solve_line(result.stdout), want))
                self.assertEqual(differences[:5], [], f"{len(differences)} of {len(picked)} differ")


# Whatever a library left the floating-point unit in before main, the
# program's bytes and status are the default environment's.
INHERITED_ENVIRONMENTS = ["upward", "downward", "towardzero", "precision-24-upward", "precision-53",
                          "trap-invalid", "trap-inexact", "trap-all", "pending-invalid", "flush-to-zero"]
# Roots that are not real, with the texts printf gives them: D < 0, and a = 0
# dividing the exact numerators -b + |b| and -b - |b| by +0.
NOT_REAL = {(1, 0, 1): ("-nan", "-nan"), (INT_MAX, 3, INT_MAX): ("-nan", "-nan"),
            (0, 2, 5): ("-nan", "-inf"), (0, -3, 1): ("inf", "-nan"), (0, 0, 0): ("-nan", "-nan")}


class InheritedEnvironment(unittest.TestCase):
    def test_real_program_whatever_the_environment_before_main(self):
        preload = program("floating_point_preload")
        environments = INHERITED_ENVIRONMENTS
        if any(name.startswith("libasan") for name in needed(program("quadratic"))):
            # A flag left pending traps at the next waiting x87 instruction,
            # which in a sanitizer build is the sanitizer's own, before main.
            environments = [e for e in environments if e != "pending-invalid"]
        expected = dict(NOT_REAL)
        for triples in families().values():
            for a, b, c in triples[::max(1, len(triples) // 12)]:
                expected[(a, b, c)] = tuple(f"{x:f}" for x in correctly_rounded_roots(a, b, c))
        inputs = [f"{a}\n{b}\n{c}\n".encode() for a, b, c in expected]
        for environment in environments:
            with self.subTest(environment=environment):
                runs = run_many(["env", f"LD_PRELOAD={preload}", f"FLOATING_POINT_ENVIRONMENT={environment}",
                                 program("quadratic")], inputs)
                differences = [(triple, result.status, result.stderr, solve_line(result.stdout))
                               for (triple, roots), result in zip(expected.items(), runs)
                               if (result.status, result.stderr, solve_line(result.stdout))
                               != (0, b"", result_text(*roots))]
                self.assertEqual(differences[:5], [], f"{len(differences)} of {len(runs)} differ")


class Reference(unittest.TestCase):
    def test_known_roots(self):
        # Worked by hand: whole roots, the single-precision 199.994995, and
        # an exact zero with the sign of a.
        self.assertEqual(correctly_rounded_roots(1, -3, 2), (2.0, 1.0))
        self.assertEqual(correctly_rounded_roots(1, -200, 1), (199.9949951171875, 0.005000125151127577))
        zero, two = correctly_rounded_roots(-1, 2, 0)
        self.assertEqual((zero, two, math.copysign(1, zero)), (0.0, 2.0, -1.0))


class Families(unittest.TestCase):
    def test_near_midpoint_families_are_near_midpoints(self):
        limit = Fraction(1, 2**52)
        for name, triples in [("constructed", near_midpoints(random.Random(7), 200)),
                              ("found", found_near_midpoints())]:
            with self.subTest(family=name):
                self.assertGreater(len(triples), 100)
                far = [t for t in triples if nearest_to_a_midpoint(*t) >= limit]
                self.assertEqual(far, [])


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Searches for triples whose root the fast path alone, with no margin (its
double trusted unless it is exactly on a midpoint's pattern), rounds to the
wrong binary32 value on the SSE build; fast_path_misrounds.txt keeps a
choice of them.  Not a test.

The construction: for a binary32 midpoint M (25 significant bits, times a
power of two), the continued fraction of M*M gives c/a, with a and c below
2^31, as close to it as such integers come (about 1/a^2).  The roots of
a*x*x - c = 0, +-sqrt(c/a), then lie within about 2^-60 of +-M, relative,
while D = 4ac, beyond 2^53, is rounded to a double: the fast path's
double lands a unit either side of M about as often as on it.  The fast
path is modelled with Python's floats, IEEE doubles with a correctly
rounded square root, as SSE computes; the exact roots come from
tests/reference.py.

    find_fast_path_misrounds.py SEED COUNT"""

import math
import random
import struct
import sys
from fractions import Fraction
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from reference import correctly_rounded_roots  # noqa: E402

LARGEST = 2**31 - 1


def binary32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def on_a_midpoint_pattern(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0] & 0x1fffffff == 1 << 28


def fast_path(a, b, c):
    """The fast path's two doubles, as fast_path.hpp computes them on the SSE
    build, in quadratic's order."""
    s = math.sqrt(float(b * b - 4 * a * c))  # D rounded once, as Python converts
    w = abs(b) + s
    toward = 2.0 if b < 0 else -2.0
    far, near = w / (toward * a), toward * c / w
    return (far, near) if b < 0 else (near, far)


def closest_fraction(x):
    """The last convergent c/a of x with a and c at most LARGEST."""
    best, (h0, h1, k0, k1) = None, (0, 1, 1, 0)
    while True:
        whole = x.numerator // x.denominator
        h0, h1, k0, k1 = h1, whole * h1 + h0, k1, whole * k1 + k0
        if h1 > LARGEST or k1 > LARGEST:
            return best
        best = (h1, k1)
        if x == whole:
            return best
        x = 1 / (x - whole)


def main():
    rng = random.Random(int(sys.argv[1]))
    for _ in range(int(sys.argv[2])):
        midpoint = Fraction(2 * rng.randint(2**23, 2**24 - 1) + 1, 2**24) * Fraction(2) ** rng.randint(-3, 4)
        c, a = closest_fraction(midpoint * midpoint)
        for triple in ((a, 0, -c), (-a, 0, c)):
            for value, exact in zip(fast_path(*triple), correctly_rounded_roots(*triple)):
                if not on_a_midpoint_pattern(value) and binary32(value) != exact:
                    print(*triple)
                    break


if __name__ == "__main__":
    main()

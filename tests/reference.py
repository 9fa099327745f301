"""Exact roots of a*x*x + b*x + c = 0 rounded to binary32, for the tests only.

Written from the definition with Python's integers: rational roots as
fractions, irrational ones bracketed by integer square roots until both ends
of the bracket round alike.
"""

import struct
from fractions import Fraction
from math import isqrt


def round_to_binary32(x):
    """The binary32 value nearest to the fraction x, ties to even, as a float.

    Assumes x is zero or in the normal range, as every root here is."""
    if x == 0:
        return 0.0
    negative = x < 0
    x = abs(x)
    exponent = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** exponent > x:
        exponent -= 1
    # x = scaled * 2^(exponent - 23) with scaled in [2^23, 2^24)
    scaled = x / Fraction(2) ** (exponent - 23)
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    value = float(Fraction(whole) * Fraction(2) ** (exponent - 23))
    return -value if negative else value


def correctly_rounded_roots(a, b, c):
    """(first, second) for a != 0 and b*b - 4ac >= 0: first uses +sqrt(D)."""
    d = b * b - 4 * a * c
    assert a != 0 and d >= 0
    zero = 0.0 if a > 0 else -0.0
    return tuple(_root(a, b, d, sign, zero) for sign in (1, -1))


def _root(a, b, d, sign, zero):
    root = isqrt(d)
    if root * root == d:
        value = Fraction(-b + sign * root, 2 * a)
        return zero if value == 0 else round_to_binary32(value)
    bits = 64
    while True:
        scaled = isqrt(d << (2 * bits))  # scaled <= sqrt(d) * 2^bits < scaled + 1
        ends = [Fraction((-b << bits) + sign * s, (2 * a) << bits) for s in (scaled, scaled + 1)]
        low, high = round_to_binary32(ends[0]), round_to_binary32(ends[1])
        if low == high:
            return low
        bits *= 2


def bits(value):
    """The binary32 bit pattern of value, as the probe prints it."""
    return struct.unpack("<I", struct.pack("<f", value))[0]


def distance_to_midpoint(a, b, c, sign):
    """|r - m| / |m| for the root r of the sign (+1 or -1 before sqrt(D)) and
    the binary32 midpoint m nearest to it, as a fraction; r must be nonzero."""
    d = b * b - 4 * a * c
    bits = 200
    root = Fraction((-b << bits) + sign * isqrt(d << (2 * bits)), (2 * a) << bits)
    magnitude = abs(root)
    exponent = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    if Fraction(2) ** exponent > magnitude:
        exponent -= 1
    half_ulp = Fraction(2) ** (exponent - 24)
    # midpoints are the odd multiples of half an ulp in the binade
    k = magnitude / half_ulp
    odd = int(k) | 1
    nearest = min((odd - 2, odd, odd + 2), key=lambda j: abs(k - j))
    midpoint = nearest * half_ulp
    return abs(magnitude - midpoint) / midpoint

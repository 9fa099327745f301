#pragma once

// The fast path of the root computation: both roots in double precision,
// each with whether its rounding to binary32 is proven right.

#include "roots.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

// The 29 bits of the double value below binary32 precision, which equal
// midpoint_pattern on a binary32 midpoint.  Inline: the rounding test of
// the common path reads them.
constexpr std::uint32_t midpoint_pattern = 1u << 28;
inline std::uint32_t bits_below_binary32(double value)
{
    return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value)) & 0x1fffffffu;
}

// How many units in the last place the double value is from the pattern of
// the nearest binary32 midpoint; 0 on a midpoint.
inline std::uint32_t ulps_from_binary32_midpoint(double value)
{
    const std::uint32_t below = bits_below_binary32(value);
    return below > midpoint_pattern ? below - midpoint_pattern : midpoint_pattern - below;
}

// A root in double precision and whether its rounding to binary32 is proven
// to be the correct one.
struct FastRoot {
    double value;
    bool proven;
};

struct FastRoots {
    FastRoot first;
    FastRoot second;
};

// Error bound of fast_roots (below), proven by Gappa (roots_error.g, run by
// tests/test_rounding_proof.py) for the SSE build and for every way the x87
// build may hold its intermediate results (rounded to the registers' 64-bit
// significand, and to 53 bits again wherever a value is stored):
//   D     = 4*quarter + remainder   converted and added
//   s     = sqrt(D)
//   w     = |b| + s                 same signs, no cancellation
//   far   = w / (2a), near = 2c / w
// a, b, 2a and 2c are exact.  |value - root| <= 4.0234375u |root| with
// u = 2^-53, for the double value the rounding test reads.  Since |value| <
// 2^53 units in its last place, value is within 4.03 such units of the root.
// A binary32 midpoint has the 29 bits of a double below binary32 precision
// equal to 2^28.  When value is more than margin units away from that
// pattern, no midpoint lies within 4.03 units of value, so none between
// value and the root, and rounding value to binary32 gives the root's
// correct rounding.  value may be held in an x87 register with more bits
// than the double tested here; it is then within half a unit of it, inside
// the same 4.03 units.  A distance
// above the margin is at least margin + 1 units, so any margin of 4 or more
// is sound (the test fails below that); 16 leaves room for a change to the
// arithmetic that the proof has not yet seen, at the cost of sending about
// three times as many roots to the exact path as 4 would.
constexpr std::uint32_t rounding_margin_ulps = 16;

// ulps_from_binary32_midpoint(value) > rounding_margin_ulps, without a
// branch: the bits below binary32 precision lie outside the margin around
// the midpoint's pattern exactly when their distance from its lower end,
// taken modulo 2^32, exceeds the margin's width.
inline FastRoot checked(double value)
{
    constexpr std::uint32_t lowest_unproven = midpoint_pattern - rounding_margin_ulps;
    return {value, bits_below_binary32(value) - lowest_unproven > 2 * rounding_margin_ulps};
}

// Cancellation-free: the root whose numerator adds |b| and sqrt(D) comes
// straight from the formula, the other from the product of the roots, c/a.
// A zero constant term makes that other root exactly zero.  For a != 0,
// D >= 0, and not both b and c zero.  Inlined into solve_quadratic, where it
// is the whole of the common path.
[[gnu::always_inline]] inline FastRoots fast_roots(const Coefficients& q, const Discriminant& d)
{
    const double s = std::sqrt(d.approximate());
    const double w = std::fabs(static_cast<double>(q.b)) + s;
    // b < 0:  x1 = (|b| + s) / (2a),  x2 = 2c / (|b| + s)
    // b >= 0: x1 = -2c / (|b| + s),   x2 = -(|b| + s) / (2a)
    // The sign and the order follow b's sign by arithmetic and an index,
    // not by branches, which random coefficients would mispredict half the
    // time; multiplying by +-1 is exact.
    const bool b_negative = q.b < 0;
    const auto toward = static_cast<double>(2 * static_cast<int>(b_negative) - 1);
    const double far = toward * w / (2.0 * q.a);
    const double near = q.c == 0 ? static_cast<double>(signed_zero(q.a)) : toward * (2.0 * q.c) / w;
    const double roots[2] = {far, near};
    return {checked(roots[!b_negative]), checked(roots[b_negative])};
}


#pragma once

// The fast path of the root computation: both roots in hardware floating
// point, and whether their rounding to binary32 is proven right.

#include "ieee_arithmetic.hpp"
#include "roots.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// D = b*b - 4*a*c rounded once, with D's sign and its zero, in
// std::double_t: long double on the x87, whose registers hold one at no
// cost, and double with SSE2 and on every other architecture.  Cheaper than
// converting the exact 66-bit D from integers.
inline std::double_t rounded_discriminant(const Coefficients& q)
{
    if constexpr (std::numeric_limits<std::double_t>::digits >= 64) {
        // b*b and 4*a*c have at most 62 significant bits, which the x87's
        // 64-bit significand holds: both are exact.  This needs the precision
        // control at 64 bits, where Linux starts every process;
        // fast_estimates proves nothing under any other.
        const long double b = q.b;
        return b * b - 4 * (static_cast<long double>(q.a) * q.c);
    } else {
        // In doubles, from 16-bit halves: high = v with its low 16 bits
        // cleared, a multiple of 2^16 with at most 16 significant bits, and
        // low = those bits, below 2^16.  Every product is exact, and so is
        // every sum but the last: the terms of top are multiples of 2^32 below
        // 2^65, those of middle multiples of 2^16 below 2^51, those of bottom
        // integers below 2^35, and top + middle a multiple of 2^16 below 2^66.
        // With every product exact, a multiply fused into the add after it
        // (FMA contraction) gives the same sums.
        const auto high = [](std::int32_t v) { return static_cast<double>(v & ~0xffff); };
        const auto low = [](std::int32_t v) { return static_cast<double>(v & 0xffff); };
        const double a_high = high(q.a), a_low = low(q.a), b_high = high(q.b), b_low = low(q.b);
        const double c_high = high(q.c), c_low = low(q.c);
        const double top = b_high * b_high - 4 * (a_high * c_high);
        const double middle = 2 * (b_high * b_low) - 4 * (a_high * c_low + a_low * c_high);
        const double bottom = b_low * b_low - 4 * (a_low * c_low);
        return (top + middle) + bottom;
    }
}

// The 29 bits of the double value below binary32 precision, which equal
// midpoint_pattern on a binary32 midpoint.
constexpr std::uint32_t midpoint_pattern = 1u << 28;
inline std::uint32_t bits_below_binary32(double value)
{
    return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value)) & 0x1fffffffu;
}

// The two roots, each with its sign: far = -sign(b) (|b| + sqrt(D)) / (2a)
// and near = -sign(b) 2c / (|b| + sqrt(D)), the product of the roots, c/a,
// over far.  Which of quadratic's roots each is, FarPlacement says.
struct FastRoots {
    std::double_t far;
    std::double_t near;
};

// Error bound of fast_roots (below), proven by Gappa (roots_error.g, run by
// tests/roots/test_rounding_proof.py) for binary64 arithmetic, each operation
// rounded once (SSE2, and every other architecture's double, with
// contraction off: cmake/BuildOptions.cmake), and for every way the x87
// build may hold its intermediate results (rounded to the registers' 64-bit
// significand, and to 53 bits again wherever a value is stored):
//   D     = b*b - 4*a*c             rounded once (above)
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
// is sound (the static_assert below fails under that); 16 leaves room for a change to the
// arithmetic that the proof has not yet seen, at the cost of sending about
// three times as many roots to the exact path as 4 would.
constexpr std::uint32_t rounding_margin_ulps = 16;
// The bound in units of 2^-7 u, as roots_error.g proves it.  value is within
// 515/128 / (1 - 515 * 2^-60) < 516/128 units of the root.
constexpr std::uint32_t proven_error_128ths_of_u = 515;
static_assert((rounding_margin_ulps + 1) * 128 >= proven_error_128ths_of_u + 1,
              "the margin plus one unit must exceed the proven error");

// Where value's bits below binary32 precision lie past the lower end of
// the margin around the midpoint pattern, modulo 2^32: they lie outside the
// margin exactly when this exceeds the margin's width, which takes no
// branch.
inline std::uint32_t offset_past_margin(double value)
{
    return bits_below_binary32(value) - (midpoint_pattern - rounding_margin_ulps);
}
inline bool outside_margin(std::uint32_t offset)
{
    return offset > 2 * rounding_margin_ulps;
}

// Cancellation-free: neither root subtracts.  For a != 0 and not both b and
// c zero (near is then 0/0); for D < 0, s and with it both roots are NaN.
// Each operation is rounded once to std::double_t, and on the x87 perhaps
// to 53 bits again where the compiler stores it: the proof covers every
// such choice, and with no product feeding an add, FMA contraction has
// nothing to fuse.
//
// Everything that b's sign decides, decided here once, with b = 0 taken as
// positive: toward, -2 sign(b), which fast_roots multiplies the divisor and
// the dividend by (exactly), and far_index, where far goes among
// quadratic's roots.  b < 0 makes far (-b + sqrt(D)) / (2a), the first root
// (index 0, Branch::plus); b >= 0 makes it (-b - sqrt(D)) / (2a), the
// second (index 1, Branch::minus).  A table and a comparison cost no
// branch, which random coefficients would mispredict half the time.
struct FarPlacement {
    std::double_t toward;
    unsigned far_index;
};
inline constexpr double minus_twice_sign_of_b[2] = {-2, 2}; // b >= 0, b < 0
[[gnu::always_inline]] inline FarPlacement far_placement(const Coefficients& q)
{
    const bool b_negative = q.b < 0;
    return {minus_twice_sign_of_b[b_negative], b_negative ? 0u : 1u};
}

[[gnu::always_inline]] inline FastRoots fast_roots(const Coefficients& q, std::double_t D,
                                                   const FarPlacement& placement)
{
    const std::double_t s = std::sqrt(D);
    const std::double_t w = std::fabs(static_cast<std::double_t>(q.b)) + s;
    return {w / (placement.toward * q.a), (placement.toward * q.c) / w};
}

// What the fast path gives for quadratic's two roots: the estimates, far
// and near, as computed, in std::double_t; where far goes, 0 for
// quadratic's first root and 1 for its second; where the bits that the
// rounding test reads, those of each estimate rounded to a double, lie
// (offset_past_margin); and whether the x87's precision control is the one
// the proof assumes.
struct FastEstimates {
    std::double_t far;
    std::double_t near;
    unsigned far_index;
    std::uint32_t far_offset;
    std::uint32_t near_offset;
    bool precision_as_proven;

    // One comparison for both estimates, on the smaller offset.
    bool both_proven() const
    {
        return precision_as_proven & outside_margin(std::min(far_offset, near_offset));
    }
    // Whether quadratic's root of that index (0: first, 1: second) is proven.
    bool proven(unsigned index) const
    {
        return precision_as_proven & outside_margin(index == far_index ? far_offset : near_offset);
    }

    // Both rounded to binary32, a NaN as invalid_nan, each stored in its
    // place rather than chosen by a branch; returned straight, they go into the caller's result.  An
    // x87 estimate is rounded from its register, which the bound above
    // allows for.
    Roots roots() const
    {
        static_assert(offsetof(Roots, first) == 0 && offsetof(Roots, second) == sizeof(float));
        Roots placed;
        const auto far_value = with_invalid_nan(static_cast<float>(far));
        const auto near_value = with_invalid_nan(static_cast<float>(near));
        std::memcpy(reinterpret_cast<char*>(&placed) + far_index * sizeof(float), &far_value, sizeof(float));
        std::memcpy(reinterpret_cast<char*>(&placed) + (1 - far_index) * sizeof(float), &near_value,
                    sizeof(float));
        return placed;
    }
};

// The one decision of the fast path, for a != 0: both estimates, their
// order, and which of them are proven.
//   - D < 0: both NaN, as sqrt(D) makes them, and proven: a NaN's bits
//     below binary32 precision are 0, far from the midpoint pattern.
//   - far goes where the placement says, an index, not a branch.
//   - Nothing is proven on the x87 unless its precision control is at 64
//     bits, which the proof and rounded_discriminant assume.
[[gnu::always_inline]] inline FastEstimates ordered_estimates(const FarPlacement& placement, std::double_t far,
                                                              std::double_t near)
{
    return {far,
            near,
            placement.far_index,
            offset_past_margin(static_cast<double>(far)),
            offset_past_margin(static_cast<double>(near)),
            x87_precision_is_64_bits()};
}

// A zero constant term makes near exactly zero, with the sign of a, and so
// far too when b = 0, where fast_roots gives 0/0 for near and a zero of the
// wrong sign for far.  Out of line, so that its values are not merged with
// the common path's in the callers of fast_estimates.
[[gnu::noinline]] inline FastEstimates zero_constant_estimates(const Coefficients& q)
{
    const FarPlacement placement = far_placement(q);
    const FastRoots fast = fast_roots(q, rounded_discriminant(q), placement);
    const std::double_t zero = signed_zero(q.a);
    return ordered_estimates(placement, q.b == 0 ? zero : fast.far, zero);
}

// The common case, c != 0.
[[gnu::always_inline]] inline FastEstimates nonzero_constant_estimates(const Coefficients& q)
{
    const FarPlacement placement = far_placement(q);
    const FastRoots fast = fast_roots(q, rounded_discriminant(q), placement);
    return ordered_estimates(placement, fast.far, fast.near);
}

inline FastEstimates fast_estimates(const Coefficients& q)
{
    return q.c == 0 ? zero_constant_estimates(q) : nonzero_constant_estimates(q);
}

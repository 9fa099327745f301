// The exact path of the root computation: where the fast path cannot prove
// its rounding, decide in integer arithmetic on which side of each binary32
// midpoint the root lies.

#include "exact_root.hpp"
#include "ieee_arithmetic.hpp"
#include "wide_uint.hpp"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace {

struct SignedWide {
    bool negative;
    WideUint magnitude;
};

SignedWide operator+(const SignedWide& x, const SignedWide& y)
{
    if (x.negative == y.negative)
        return {x.negative, x.magnitude + y.magnitude};
    if (compare(x.magnitude, y.magnitude) >= 0)
        return {x.negative, x.magnitude - y.magnitude};
    return {y.negative, y.magnitude - x.magnitude};
}

std::uint64_t magnitude(std::int64_t value)
{
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// m = significand * 2^exponent with an odd significand (or zero).
struct Dyadic {
    std::int64_t significand;
    int exponent;
};

Dyadic dyadic(double m)
{
    if (m == 0)
        return {0, 0};
    const auto bits = std::bit_cast<std::uint64_t>(m);
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    int exponent = biased_exponent - 1075;
    // Two 32-bit counts: the 64-bit one would be a libgcc call on i386.
    const auto low = static_cast<std::uint32_t>(significand);
    // The m compared are binary32 midpoints, with 25 significant bits, so
    // low is never 0 there; the other branch keeps dyadic true of any m.
    const int trailing_zeros = low != 0 ? std::countr_zero(low) // GCOVR_EXCL_BR_LINE
                                        : 32 + std::countr_zero(static_cast<std::uint32_t>(significand >> 32)); // GCOVR_EXCL_LINE
    significand >>= trailing_zeros;
    exponent += trailing_zeros;
    const auto value = static_cast<std::int64_t>(significand);
    return {m < 0 ? -value : value, exponent};
}

// The midpoint of two adjacent positive binary32 values, exact in double:
// the lower one's bits with half its unit in the last place, bit 28 of the
// double's significand, added.  No arithmetic, so that no x87 precision
// control can round it.
double midpoint(std::uint32_t magnitude_pattern)
{
    const auto lower = static_cast<double>(std::bit_cast<float>(magnitude_pattern));
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(lower) + (std::uint64_t{1} << 28));
}

// The widths compare_root_with relies on, from its bounds on m: |m| within
// 2^-40 .. 2^40, so with m's 53-bit significand t <= 40 + 52.  D < 2^66 and
// |b| <= 2^31, |2a k| < 2^32 * 2^53: |T'| < 2^(31 + 92) + 2^85 < 2^124.
constexpr int largest_m_exponent = 40;
constexpr int largest_scale = largest_m_exponent + 52;
constexpr int scaled_t_bits = 31 + largest_scale + 1;
constexpr int scaled_d_bits = 66 + 2 * largest_scale;
constexpr int wide_bits = WideUint::limb_count * 32;
static_assert(2 * scaled_t_bits <= wide_bits, "T' squared must fit the wide integer");
static_assert(scaled_d_bits <= wide_bits, "D' must fit the wide integer");
// What it is given: over 32-bit a != 0, b, c with D >= 0, sqrt(D) <=
// sqrt(2^62 + 2^64) < 3 * 2^31, so the larger root (|b| + sqrt(D)) / 2|a| is
// below (2^31 + 3 * 2^31) / 2 = 2^32, and the smaller nonzero one, 2|c| /
// (|b| + sqrt(D)), above 2 / 2^33 = 2^-32.  A binary32 midpoint next to a
// root is within a factor 1 +- 2^-23 of it.
static_assert(largest_m_exponent > 32, "a midpoint next to any root must be within compare_root_with's bounds");

// The sign (-1, 0, +1) of r - m, for the root r of the branch and a double m
// that is 0 or between 2^-40 and 2^40 in magnitude.  Requires a != 0, D >= 0.
int compare_root_with(const Coefficients& q, const Discriminant& d, Branch branch, double m)
{
    // r - m = (+-sqrt(D) - T) / (2a) with T = 2am + b.  With m = k * 2^e,
    // scale by 2^t, t = max(-e, 0), so that everything is an integer:
    //   T' = 2ak * 2^max(e, 0) + b * 2^t,   D' = D * 2^2t,
    // and compare sqrt(D') with T' by their signs and squares.  For
    // |m| <= 2^40 and |m| >= 2^-40 (t <= 92): |T'| < 2^124, D' < 2^250.
    // What the widths above rely on; checked where NDEBUG is off (the
    // sanitizer and fuzz builds).
    assert(m == 0 || (std::fabs(m) >= 0x1p-40 && std::fabs(m) <= 0x1p40));
    const Dyadic md = dyadic(m);
    const int t = md.exponent < 0 ? -md.exponent : 0;
    const int up = md.exponent > 0 ? md.exponent : 0;

    const SignedWide two_a_m{(q.a < 0) != (md.significand < 0),
                             (WideUint::from(magnitude(2 * std::int64_t{q.a})) *
                              WideUint::from(magnitude(md.significand)))
                                 .shifted_left(static_cast<unsigned>(up))};
    const SignedWide b_scaled{q.b < 0, WideUint::from(magnitude(q.b)).shifted_left(static_cast<unsigned>(t))};
    const SignedWide scaled_t = two_a_m + b_scaled;

    const WideUint scaled_d =
        (WideUint::from(static_cast<std::uint64_t>(d.quarter)).shifted_left(2) + WideUint::from(d.remainder))
            .shifted_left(static_cast<unsigned>(2 * t));
    const bool t_is_zero = scaled_t.magnitude.is_zero();

    // Sign of +-sqrt(D) - T.
    int numerator_sign;
    if (branch == Branch::plus) {
        // sqrt(D) - T: positive when T < 0, else the sign of D - T^2.
        numerator_sign = scaled_t.negative && !t_is_zero
                             ? 1
                             : compare(scaled_d, scaled_t.magnitude * scaled_t.magnitude);
    } else {
        // -sqrt(D) - T = -(sqrt(D) + T): negative when T > 0, else the sign
        // of T^2 - D.
        numerator_sign = !scaled_t.negative && !t_is_zero
                             ? -1
                             : -compare(scaled_d, scaled_t.magnitude * scaled_t.magnitude);
    }
    return q.a > 0 ? numerator_sign : -numerator_sign;
}

} // namespace

float round_root_exactly(const Coefficients& q, const Discriminant& d, Branch branch, float start)
{
    // For a root r of sign `sign`, and the bit pattern p of a positive
    // binary32 value (patterns order as the values do), whether |r| rounds
    // to p or below: |r| is below the midpoint of p and p + 1, or on it
    // with p even.  That holds from one pattern on and for every larger one,
    // so the rounding of |r| is the first pattern for which it holds.
    const auto rounds_to_at_most = [&](int sign, std::uint32_t p) {
        const double m = midpoint(p);
        const int against = sign * compare_root_with(q, d, branch, sign < 0 ? -m : m);
        return against < 0 || (against == 0 && (p & 1) == 0);
    };
    // Every nonzero root lies within 2^-32 .. 2^32 in magnitude: by Cauchy's
    // bound |r| <= 1 + max(|b|, |c|) / |a| <= 1 + 2^31, and 1/r, a root of
    // c*y*y + b*y + a, is bounded alike (for c = 0 the nonzero root is -b/a,
    // at least 2^-31).  So its rounding is a pattern above that of 2^-39
    // and at most that of 2^39, and every midpoint compared lies within
    // compare_root_with's bounds.
    constexpr std::uint32_t below_every_root = std::bit_cast<std::uint32_t>(0x1p-39f);
    constexpr std::uint32_t above_every_root = std::bit_cast<std::uint32_t>(0x1p39f);

    // start is usually the rounding already, as the fast path's estimate
    // is, or its neighbour, where the estimate came to a tie on its way to
    // binary32: two comparisons tell, and a third for the neighbour.
    const int start_sign = start < 0 ? -1 : 1;
    const std::uint32_t start_pattern = std::bit_cast<std::uint32_t>(std::fabs(start));
    if (start_pattern > below_every_root + 1 && start_pattern < above_every_root) {
        const auto with_start_sign = [&](std::uint32_t p) {
            const float value = std::bit_cast<float>(p);
            return start_sign < 0 ? -value : value;
        };
        if (!rounds_to_at_most(start_sign, start_pattern)) {
            if (rounds_to_at_most(start_sign, start_pattern + 1))
                return with_start_sign(start_pattern + 1);
        } else if (!rounds_to_at_most(start_sign, start_pattern - 1)) {
            return start;
        } else if (!rounds_to_at_most(start_sign, start_pattern - 2)) {
            return with_start_sign(start_pattern - 1);
        }
    }

    // Any other start, however far: bisect the 78 binades' patterns
    // between the bounds (78 * 2^23, under 2^30), 29 or 30 comparisons after
    // the one with zero; with those the start took, 30 to 34 in all.
    const int sign = compare_root_with(q, d, branch, 0.0);
    if (sign == 0)
        return signed_zero(q.a);
    std::uint32_t not_yet = below_every_root; // |r| rounds above it
    std::uint32_t enough = above_every_root;  // |r| rounds to it or below
    while (enough - not_yet > 1) {
        const std::uint32_t middle = not_yet + (enough - not_yet) / 2;
        (rounds_to_at_most(sign, middle) ? enough : not_yet) = middle;
    }
    return sign < 0 ? -std::bit_cast<float>(enough) : std::bit_cast<float>(enough);
}

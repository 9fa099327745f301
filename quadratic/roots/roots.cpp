#include "roots_internals.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The NaN that x86 arithmetic gives for an invalid operation such as the
// square root of a negative number or 0/0: the quiet NaN with the sign bit
// set, which printf shows as "-nan".  Spelled out so that it does not depend
// on what the compiler folds at compile time.
const float invalid_nan = -std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Error bound of fast_roots, proven by Gappa (roots_error.g, run by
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
// pattern, no midpoint lies between value and the root, and rounding value
// to binary32 gives the root's correct rounding.  value may be held in an
// x87 register with more bits than the double tested here; it is then
// within half a unit of it.  So any margin of 5 or more is sound (the test
// fails below that); 16 leaves room for a change to the arithmetic that the
// proof has not yet seen, at the cost of sending about three times as many
// roots to the exact path as 5 would.
constexpr std::uint32_t rounding_margin_ulps = 16;

FastRoot checked(double value)
{
    return {value, ulps_from_binary32_midpoint(value) > rounding_margin_ulps};
}

float signed_zero(std::int32_t a)
{
    return a > 0 ? 0.0f : -0.0f;
}

float correctly_rounded(const FastRoot& root, const Coefficients& q, const Discriminant& d,
                        Branch branch)
{
    const auto estimate = static_cast<float>(root.value);
    return root.proven ? estimate : round_root_exactly(q, d, branch, estimate);
}

// a = 0: the numerators -b + |b| and -b - |b| are exact; IEEE division by +0
// gives an infinity with the numerator's sign, or NaN for 0/0.
float divided_by_zero(double numerator)
{
    if (numerator == 0)
        return invalid_nan;
    return numerator > 0 ? infinity : -infinity;
}

// Cancellation-free: the root whose numerator adds |b| and sqrt(D) comes
// straight from the formula, the other from the product of the roots, c/a.
// A zero constant term makes that other root exactly zero.  Inlined into
// solve_quadratic, where it is the whole of the common path.
[[gnu::always_inline]] inline FastRoots fast_roots_inline(const Coefficients& q, const Discriminant& d)
{
    const double s = std::sqrt(d.approximate());
    const double w = std::fabs(static_cast<double>(q.b)) + s;
    const double far = w / (2.0 * q.a);
    const bool b_negative = q.b < 0;
    // b < 0:  x1 = (|b| + s) / (2a),  x2 = 2c / (|b| + s)
    // b >= 0: x1 = -2c / (|b| + s),   x2 = -(|b| + s) / (2a)
    const double near = q.c == 0 ? static_cast<double>(signed_zero(q.a))
                                 : (b_negative ? 2.0 : -2.0) * q.c / w;
    const double first = b_negative ? far : near;
    const double second = b_negative ? near : -far;
    return {checked(first), checked(second)};
}

// The rare rest: at least one rounding is not proven.
[[gnu::noinline]] Roots finish_exactly(const Coefficients& q, const Discriminant& d, const FastRoots& fast)
{
    return {correctly_rounded(fast.first, q, d, Branch::plus),
            correctly_rounded(fast.second, q, d, Branch::minus)};
}

} // namespace

FastRoots fast_roots(const Coefficients& q, const Discriminant& d)
{
    return fast_roots_inline(q, d);
}

Roots solve_quadratic(const Coefficients& q)
{
    if (q.a == 0) [[unlikely]] {
        const double minus_b = -static_cast<double>(q.b);
        const double magnitude_b = std::fabs(static_cast<double>(q.b));
        return {divided_by_zero(minus_b + magnitude_b), divided_by_zero(minus_b - magnitude_b)};
    }

    const Discriminant d = discriminant(q);
    if (d.is_negative())
        return {invalid_nan, invalid_nan};
    if (q.b == 0 && q.c == 0) [[unlikely]]
        return {signed_zero(q.a), signed_zero(q.a)};

    const FastRoots fast = fast_roots_inline(q, d);
    if (!fast.first.proven || !fast.second.proven) [[unlikely]]
        return finish_exactly(q, d, fast);
    return {static_cast<float>(fast.first.value), static_cast<float>(fast.second.value)};
}

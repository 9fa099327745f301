#include "exact_root.hpp"
#include "fast_path.hpp"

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

// The rare rest: at least one rounding is not proven.
[[gnu::noinline]] Roots finish_exactly(const Coefficients& q, const Discriminant& d, const FastRoots& fast)
{
    return {correctly_rounded(fast.first, q, d, Branch::plus),
            correctly_rounded(fast.second, q, d, Branch::minus)};
}

} // namespace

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

    const FastRoots fast = fast_roots(q, d);
    if (!fast.first.proven || !fast.second.proven) [[unlikely]]
        return finish_exactly(q, d, fast);
    return {static_cast<float>(fast.first.value), static_cast<float>(fast.second.value)};
}

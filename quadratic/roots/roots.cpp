#include "exact_root.hpp"
#include "fast_path.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const float infinity = std::numeric_limits<float>::infinity();

float correctly_rounded(float estimate, bool proven, const Coefficients& q, const Discriminant& d,
                        Branch branch)
{
    return proven ? estimate : round_root_exactly(q, d, branch, estimate);
}

// a = 0: the numerators -b + |b| and -b - |b| are exact, or under a
// narrower x87 precision control rounded with their signs and zeros kept;
// IEEE division by +0 gives an infinity with the numerator's sign, or NaN
// for 0/0.
float divided_by_zero(double numerator)
{
    if (numerator == 0)
        return invalid_nan;
    return numerator > 0 ? infinity : -infinity;
}

// The rare rest: a rounding that the fast path cannot prove.  It computes
// the fast path again rather than keep its results in memory on the common
// path; the estimates it gets are proven by the same bound, however the
// compiler holds them.  D's sign is the exact one here, which an x87 with a
// narrower precision control may not have given the fast path.
[[gnu::noinline]] Roots finish_exactly(const Coefficients& q)
{
    const Discriminant d = discriminant(q);
    if (d.is_negative())
        return {invalid_nan, invalid_nan};
    const FastEstimates estimates = fast_estimates(q);
    const Roots roots = estimates.roots();
    const auto finished = [&](unsigned index) {
        return correctly_rounded(root_at(roots, index), estimates.proven(index), q, d, branch_of(index));
    };
    return {finished(0), finished(1)};
}

// The estimates' roots where their rounding is proven, the exact path's
// where it is not.
[[gnu::always_inline]] inline Roots proven_or_exact(const Coefficients& q, const FastEstimates& estimates)
{
    if (!estimates.both_proven()) [[unlikely]]
        return finish_exactly(q);
    return estimates.roots();
}

// Apart, so that the common path's estimates stay in the x87's registers:
// merged with zero_constant_estimates', which come back in memory, they
// would be spilled there and loaded again.
[[gnu::noinline]] Roots zero_constant_roots(const Coefficients& q)
{
    return proven_or_exact(q, zero_constant_estimates(q));
}

} // namespace

// No canary: the only local in memory is the Roots that the estimates are
// stored into, each at an index of 0 or 1 within its two floats, and a
// guard read through the GOT would be a fifth of the call.
[[gnu::no_stack_protector]] Roots solve_quadratic(const Coefficients& q)
{
    if (q.a == 0) [[unlikely]] {
        const double minus_b = -static_cast<double>(q.b);
        const double magnitude_b = std::fabs(static_cast<double>(q.b));
        return {divided_by_zero(minus_b + magnitude_b), divided_by_zero(minus_b - magnitude_b)};
    }
    if (q.c == 0) [[unlikely]]
        return zero_constant_roots(q);
    // No branch on D's sign: a negative D gives NaNs that are proven.
    return proven_or_exact(q, nonzero_constant_estimates(q));
}

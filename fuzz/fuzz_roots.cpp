// libFuzzer target for the root computation: wherever the fast path proves
// its rounding, the exact path agrees, and the exact path finds the same
// roots from a start a few units away.
#include "exact_root.hpp"
#include "fast_path.hpp"
#include "units_away.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

void check(const Coefficients& q, const Discriminant& d, Branch branch, float estimate, bool proven,
           float solved)
{
    if (proven && std::bit_cast<std::uint32_t>(round_root_exactly(q, d, branch, estimate)) !=
                      std::bit_cast<std::uint32_t>(estimate))
        __builtin_trap();
    if (solved == 0)
        return; // an exact zero: no unit away to start from
    if (round_root_exactly(q, d, branch, units_away(solved, 3)) != solved)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 12)
        return 0;
    Coefficients q;
    std::memcpy(&q.a, data, 4);
    std::memcpy(&q.b, data + 4, 4);
    std::memcpy(&q.c, data + 8, 4);
    const Discriminant d = discriminant(q);
    if (q.a == 0 || d.is_negative() || (q.b == 0 && q.c == 0))
        return 0;
    const FastEstimates fast = fast_estimates(q);
    const Roots estimates = fast.roots();
    const Roots roots = solve_quadratic(q);
    for (unsigned index = 0; index < 2; ++index)
        check(q, d, branch_of(index), root_at(estimates, index), fast.proven(index), root_at(roots, index));
    return 0;
}

// Sweeps millions of triples through the fast path and checks each root whose
// rounding the fast path claims to have proven against the exact path: the
// root must lie between the binary32 midpoints around the fast result.  It
// also checks that the fast path's D is the exact D rounded once.
#include "random_coefficients.hpp"
#include "exact_root.hpp"
#include "fast_path.hpp"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Tally {
    std::uint64_t roots = 0;
    std::uint64_t proven = 0;
    std::uint64_t failures = 0;
    std::uint64_t discriminants_wrong = 0;
};

// D from its exact parts, rounded to nearest (ties to even) to the bits of
// std::double_t by integer arithmetic.  |D| = 4*units + low, with low in
// 0..3: 4|quarter| + remainder, or 4(|quarter| - 1) + 4 - remainder when D < 0
// and the remainder is 1.
std::double_t rounded_once(const Discriminant& d)
{
    constexpr int digits = std::numeric_limits<std::double_t>::digits;
    const bool negative = d.quarter < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(d.quarter)
                                             : static_cast<std::uint64_t>(d.quarter);
    const std::uint64_t units = negative && d.remainder != 0 ? magnitude - 1 : magnitude;
    const std::uint64_t low = negative && d.remainder != 0 ? 4 - d.remainder : d.remainder;
    const int width = units == 0 ? std::bit_width(low) : std::bit_width(units) + 2;
    const int shift = width > digits ? width - digits : 0;
    std::uint64_t kept, rest;
    if (shift == 0) {
        kept = units << 2 | low;
        rest = 0;
    } else if (shift == 1) {
        kept = units << 1 | low >> 1;
        rest = low & 1;
    } else {
        kept = units >> (shift - 2);
        rest = (units & ((std::uint64_t{1} << (shift - 2)) - 1)) << 2 | low;
    }
    const std::uint64_t half = shift == 0 ? 1 : std::uint64_t{1} << (shift - 1);
    kept += shift != 0 && (rest > half || (rest == half && (kept & 1)));
    const std::double_t value = std::ldexp(static_cast<std::double_t>(kept), shift);
    return negative ? -value : value;
}

void check(const Coefficients& q, const Discriminant& d, Branch branch, const FastEstimate& root, Tally& tally)
{
    ++tally.roots;
    if (!root.proven)
        return;
    ++tally.proven;
    const float fast = root.value;
    if (fast == 0)
        return; // an exact zero, not a rounding
    const float exact = round_root_exactly(q, d, branch, fast);
    if (exact != fast && ++tally.failures <= 10)
        std::printf("mismatch: %" PRId32 " %" PRId32 " %" PRId32 " %s: fast %a exact %a\n", q.a, q.b,
                    q.c, branch == Branch::plus ? "first" : "second", static_cast<double>(fast),
                    static_cast<double>(exact));
}

} // namespace

int main(int argc, char** argv)
{
    const long triples = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2'000'000;
    Random random{0x2545f4914f6cdd1du};
    Tally tally;
    for (long i = 0; i < triples;) {
        Coefficients q{random.coefficient(), random.coefficient(), random.coefficient()};
        const Discriminant d = discriminant(q);
        if (rounded_discriminant(q) != rounded_once(d) && ++tally.discriminants_wrong <= 10)
            std::printf("D of %" PRId32 " %" PRId32 " %" PRId32 ": %La, rounded once %La\n", q.a, q.b, q.c,
                        static_cast<long double>(rounded_discriminant(q)), static_cast<long double>(rounded_once(d)));
        if (q.a == 0 || d.is_negative() || (q.b == 0 && q.c == 0))
            continue;
        ++i;
        const FastEstimates fast = fast_estimates(q, fast_roots(q, rounded_discriminant(q)));
        check(q, d, Branch::plus, fast.first, tally);
        check(q, d, Branch::minus, fast.second, tally);
    }
    std::printf("%" PRIu64 " roots, %" PRIu64 " proven by the fast path, %" PRIu64 " left to the exact path, "
                "%" PRIu64 " disagreements, %" PRIu64 " discriminants not rounded once\n",
                tally.roots, tally.proven, tally.roots - tally.proven, tally.failures, tally.discriminants_wrong);
    return tally.failures == 0 && tally.discriminants_wrong == 0 ? 0 : 1;
}

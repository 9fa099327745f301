// Sweeps millions of triples through the fast path's decision and checks
// each root whose rounding it claims to have proven against the exact path,
// bit for bit (a zero's sign too), and NaN for both where D < 0.  It also
// checks that the fast path's D is the exact D rounded once, on the sweep
// and on a family with D >= 2^64; that the rounding test's window is its
// definition for every pattern of the bits it reads; and that the exact
// path gets no more than its share of the roots.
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

void check(const Coefficients& q, const Discriminant& d, Branch branch, float root, bool proven, Tally& tally)
{
    ++tally.roots;
    if (!proven)
        return;
    ++tally.proven;
    const float exact = round_root_exactly(q, d, branch, root);
    if (std::bit_cast<std::uint32_t>(exact) != std::bit_cast<std::uint32_t>(root) && ++tally.failures <= 10)
        std::printf("mismatch: %" PRId32 " %" PRId32 " %" PRId32 " %s: fast %a exact %a\n", q.a, q.b,
                    q.c, branch == Branch::plus ? "first" : "second", static_cast<double>(root),
                    static_cast<double>(exact));
}

void check_discriminant(const Coefficients& q, Tally& tally)
{
    const Discriminant d = discriminant(q);
    if (rounded_discriminant(q) != rounded_once(d) && ++tally.discriminants_wrong <= 10)
        std::printf("D of %" PRId32 " %" PRId32 " %" PRId32 ": %La, rounded once %La\n", q.a, q.b, q.c,
                    static_cast<long double>(rounded_discriminant(q)), static_cast<long double>(rounded_once(d)));
}

// The window test against its definition: more than the margin's units
// from the midpoint pattern, over every value of the 29 bits it reads.
std::uint64_t window_errors()
{
    std::uint64_t errors = 0;
    const std::uint64_t upper = std::bit_cast<std::uint64_t>(1.5) & ~std::uint64_t{0x1fffffff};
    for (std::uint32_t below = 0; below <= 0x1fffffff; ++below) {
        const std::uint32_t distance = below > midpoint_pattern ? below - midpoint_pattern : midpoint_pattern - below;
        const double value = std::bit_cast<double>(upper | below);
        errors += outside_margin(offset_past_margin(value)) != (distance > rounding_margin_ulps);
    }
    return errors;
}

} // namespace

int main(int argc, char** argv)
{
    const long triples = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2'000'000;
    Random random{0x2545f4914f6cdd1du};
    Tally tally;
    std::uint64_t negative = 0, negative_wrong = 0;
    for (long i = 0; i < triples;) {
        const Coefficients q{random.coefficient(), random.coefficient(), random.coefficient()};
        check_discriminant(q, tally);
        if (q.a == 0)
            continue;
        ++i;
        const Discriminant d = discriminant(q);
        const FastEstimates fast = fast_estimates(q);
        const Roots roots = fast.roots();
        if (d.is_negative()) {
            ++negative;
            negative_wrong += !std::isnan(roots.first) || !std::isnan(roots.second) || !fast.both_proven();
            continue;
        }
        for (unsigned index = 0; index < 2; ++index)
            check(q, d, branch_of(index), root_at(roots, index), fast.proven(index), tally);
    }
    // D >= 2^64 and more: a and c near -2^31 and 2^31, any b.  Where D needs
    // more than 64 bits, a D rounded first to the x87's 64 and then to 53
    // differs from D rounded once.
    for (long i = 0; i < triples / 4; ++i) {
        const auto a = static_cast<std::int32_t>(-0x7fffffff - 1 + static_cast<std::int32_t>(random.next() >> 12));
        const auto c = static_cast<std::int32_t>(0x7fffffff - static_cast<std::int32_t>(random.next() >> 12));
        check_discriminant({a, random.coefficient(32), c}, tally);
    }
    const std::uint64_t window_wrong = window_errors();
    // 33 patterns in 2^29 are within the margin, but small coefficients
    // often give roots on or next to a midpoint: on this sweep some 2.4 in
    // 10^4 go to the exact path.  One in 10^3 allows for another seed, and
    // catches a window that sends a whole class of roots there.
    const std::uint64_t unproven = tally.roots - tally.proven;
    const bool share_ok = unproven * 1'000 <= tally.roots;
    std::printf("%" PRIu64 " roots, %" PRIu64 " proven by the fast path, %" PRIu64 " left to the exact path%s, "
                "%" PRIu64 " disagreements; %" PRIu64 " of %" PRIu64 " with D < 0 not proven NaNs; %" PRIu64
                " discriminants not rounded once; %" PRIu64 " window patterns misjudged\n",
                tally.roots, tally.proven, unproven, share_ok ? "" : " (more than 1 in 10^3)", tally.failures,
                negative_wrong, negative, tally.discriminants_wrong, window_wrong);
    return tally.failures == 0 && tally.discriminants_wrong == 0 && negative_wrong == 0 && window_wrong == 0 &&
                   share_ok && negative > 0
               ? 0
               : 1;
}

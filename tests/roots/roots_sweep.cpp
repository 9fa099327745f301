// Sweeps millions of triples through the fast path and checks each root whose
// rounding the fast path claims to have proven against the exact path: the
// root must lie between the binary32 midpoints around the fast result.
#include "random_coefficients.hpp"
#include "exact_root.hpp"
#include "fast_path.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Tally {
    std::uint64_t roots = 0;
    std::uint64_t proven = 0;
    std::uint64_t failures = 0;
};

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
        if (q.a == 0 || d.is_negative() || (q.b == 0 && q.c == 0))
            continue;
        ++i;
        const FastEstimates fast = fast_estimates(q, fast_roots(q, rounded_discriminant(q)));
        check(q, d, Branch::plus, fast.first, tally);
        check(q, d, Branch::minus, fast.second, tally);
    }
    std::printf("%" PRIu64 " roots, %" PRIu64 " proven by the fast path, %" PRIu64 " left to the exact path, "
                "%" PRIu64 " disagreements\n",
                tally.roots, tally.proven, tally.roots - tally.proven, tally.failures);
    return tally.failures == 0 ? 0 : 1;
}

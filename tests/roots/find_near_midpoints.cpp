// Searches for triples with a root very close to a binary32 midpoint: where
// the double result of the fast path is within 2 units of the midpoint
// pattern.  Prints "a b c root" for each; near_midpoints.txt keeps a choice
// of them, from every magnitude of root, whose exact root is within 2^-52
// (relative) of the midpoint, which the tests check.
//   find_near_midpoints SEED TRIPLES
#include "random_coefficients.hpp"
#include "exact_root.hpp"
#include "fast_path.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// How many units in the last place the double value is from the pattern of
// the nearest binary32 midpoint; 0 on a midpoint.
std::uint32_t ulps_from_binary32_midpoint(double value)
{
    const std::uint32_t below = bits_below_binary32(value);
    return below > midpoint_pattern ? below - midpoint_pattern : midpoint_pattern - below;
}

} // namespace

int main(int argc, char** argv)
{
    Random random{argc > 1 ? std::strtoull(argv[1], nullptr, 10) * 0x9e3779b97f4a7c15u + 1 : 1};
    const long long triples = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 100'000'000;
    for (long long i = 0; i < triples; ++i) {
        // Both the whole range and the cancelling shape: |b| large, a and c small.
        const bool cancelling = random.next() & 1;
        const Coefficients q{random.coefficient(cancelling ? 1 + random.next() % 16 : 1 + random.next() % 32),
                             random.coefficient(cancelling ? 28 + random.next() % 5 : 1 + random.next() % 32),
                             random.coefficient(cancelling ? 1 + random.next() % 16 : 1 + random.next() % 32)};
        const Discriminant d = discriminant(q);
        if (q.a == 0 || q.c == 0 || d.is_negative())
            continue;
        const FastRoots fast = fast_roots(q, rounded_discriminant(q), far_placement(q));
        for (const double root : {static_cast<double>(fast.far), static_cast<double>(fast.near)})
            if (ulps_from_binary32_midpoint(root) <= 2)
                std::printf("%" PRId32 " %" PRId32 " %" PRId32 " %.9g\n", q.a, q.b, q.c, root);
    }
}

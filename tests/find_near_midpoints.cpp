// Searches for triples with a root very close to a binary32 midpoint: where
// the double result of the fast path is within 2 units of the midpoint
// pattern.  Prints "a b c root" for each; near_midpoints.txt keeps a choice
// of them, from every magnitude of root, whose exact root is within 2^-52
// (relative) of the midpoint, which the tests check.
//   find_near_midpoints SEED TRIPLES
#include "roots.hpp"

#include <bit>
#include <initializer_list>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::uint64_t state;

std::uint32_t next()
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 16);
}

std::int32_t with_width(unsigned width)
{
    const std::uint32_t magnitude = width >= 32 ? next() : next() & ((1u << width) - 1);
    return static_cast<std::int32_t>(next() & 1 ? 0u - magnitude : magnitude);
}

bool near_midpoint(double value)
{
    const auto below = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value)) & 0x1fffffffu;
    const std::uint32_t midpoint = 1u << 28;
    return (below > midpoint ? below - midpoint : midpoint - below) <= 2;
}

} // namespace

int main(int argc, char** argv)
{
    state = argc > 1 ? std::strtoull(argv[1], nullptr, 10) * 0x9e3779b97f4a7c15u + 1 : 1;
    const long long triples = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 100'000'000;
    for (long long i = 0; i < triples; ++i) {
        // Both the whole range and the cancelling shape: |b| large, a and c small.
        const bool cancelling = next() & 1;
        const Coefficients q{with_width(cancelling ? 1 + next() % 16 : 1 + next() % 32),
                             with_width(cancelling ? 28 + next() % 5 : 1 + next() % 32),
                             with_width(cancelling ? 1 + next() % 16 : 1 + next() % 32)};
        const Discriminant d = discriminant(q);
        if (q.a == 0 || q.c == 0 || d.is_negative())
            continue;
        const FastRoots fast = fast_roots(q, d);
        for (const double root : {fast.first.value, fast.second.value})
            if (near_midpoint(root))
                std::printf("%" PRId32 " %" PRId32 " %" PRId32 " %.9g\n", q.a, q.b, q.c, root);
    }
}

// Reads triples "a b c" from standard input and prints, for each, the bit
// patterns of the two roots as solve_quadratic gives them, then for each root
// those the exact path alone finds from starts near and far: two units
// above, two below, a million units either side, the other root, zero and
// the largest finite float of either sign ("-" where the exact path does not
// apply: a = 0 or D < 0).
//   roots_probe [PRECISION_BITS]
// With 24 or 53, the x87's precision control is set to that many bits
// first, as a library or runtime may leave it before main.
#include "exact_root.hpp"
#include "units_away.hpp"

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

void print_exact(const Coefficients& q, const Discriminant& d, Branch branch, float root, float other)
{
    constexpr float largest = std::numeric_limits<float>::max();
    const float starts[] = {units_away(root, 2), units_away(root, -2), units_away(root, 1'000'000),
                            units_away(root, -1'000'000), other, 0.0f, largest, -largest};
    for (const float start : starts) {
        if (q.a == 0 || d.is_negative())
            std::printf(" -");
        else
            std::printf(" %08" PRIx32, std::bit_cast<std::uint32_t>(round_root_exactly(q, d, branch, start)));
    }
}

void set_x87_precision(long bits)
{
    std::uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control));
    const std::uint16_t field = bits == 24 ? 0x000 : bits == 53 ? 0x200 : 0x300;
    control = static_cast<std::uint16_t>((control & ~0x300) | field);
    asm volatile("fldcw %0" : : "m"(control));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        set_x87_precision(std::strtol(argv[1], nullptr, 10));
    Coefficients q;
    while (std::scanf("%" SCNd32 " %" SCNd32 " %" SCNd32, &q.a, &q.b, &q.c) == 3) {
        const Roots roots = solve_quadratic(q);
        const Discriminant d = discriminant(q);
        std::printf("%08" PRIx32 " %08" PRIx32, std::bit_cast<std::uint32_t>(roots.first),
                    std::bit_cast<std::uint32_t>(roots.second));
        for (unsigned index = 0; index < 2; ++index)
            print_exact(q, d, branch_of(index), root_at(roots, index), root_at(roots, 1 - index));
        std::printf("\n");
    }
    return std::ferror(stdout) || std::fflush(stdout) != 0;
}

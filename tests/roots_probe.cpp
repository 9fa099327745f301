// Reads triples "a b c" from standard input and prints, for each, the bit
// patterns of the two roots as solve_quadratic gives them, then as the exact
// path alone finds them from a start two units away ("-" where the exact
// path does not apply: a = 0, D < 0 or an exact zero root).
#include "roots/roots_internals.hpp"

#include <bit>
#include <cinttypes>
#include <cstdio>

namespace {

float two_units_away(float f)
{
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + 2);
}

void print_exact(const Coefficients& q, const Discriminant& d, Branch branch, float root)
{
    if (q.a == 0 || d.is_negative() || root == 0)
        std::printf(" -");
    else
        std::printf(" %08" PRIx32,
                    std::bit_cast<std::uint32_t>(round_root_exactly(q, d, branch, two_units_away(root))));
}

} // namespace

int main()
{
    Coefficients q;
    while (std::scanf("%" SCNd32 " %" SCNd32 " %" SCNd32, &q.a, &q.b, &q.c) == 3) {
        const Roots roots = solve_quadratic(q);
        const Discriminant d = discriminant(q);
        std::printf("%08" PRIx32 " %08" PRIx32, std::bit_cast<std::uint32_t>(roots.first),
                    std::bit_cast<std::uint32_t>(roots.second));
        print_exact(q, d, Branch::plus, roots.first);
        print_exact(q, d, Branch::minus, roots.second);
        std::printf("\n");
    }
    return std::ferror(stdout) || std::fflush(stdout) != 0;
}

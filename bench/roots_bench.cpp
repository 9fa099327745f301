// The exact path alone, each iteration solving one equation from the same
// pre-generated set (the roots against other solvers are solvers_bench's).
#include "random_coefficients.hpp"
#include "exact_root.hpp"
#include "fast_path.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Triples drawn uniformly from the whole 32-bit range, kept when they have
// real roots to round: a != 0 and D >= 0.
const std::vector<Coefficients>& equations()
{
    static const std::vector<Coefficients> set = [] {
        std::vector<Coefficients> triples;
        Random random{0x9e3779b97f4a7c15u};
        const auto next = [&random] { return static_cast<std::int32_t>(random.next()); };
        while (triples.size() < 4096) {
            Coefficients q{next(), next(), next()};
            if (q.a == 0 || discriminant(q).is_negative())
                continue;
            triples.push_back(q);
        }
        return triples;
    }();
    return set;
}

} // namespace

// The exact path alone, on the same equations' first roots: from the fast
// path's estimate, as solve_quadratic starts it (two comparisons), and from
// zero, the bisection's whole length, as a far start takes it.
template <bool FromEstimate>
void exact_path(benchmark::State& state)
{
    const std::vector<Coefficients>& set = equations();
    std::size_t i = 0;
    for (auto _ : state) {
        const Coefficients& q = set[i];
        const Discriminant d = discriminant(q);
        const float start = FromEstimate ? fast_estimates(q).roots().first : 0.0f;
        float root = round_root_exactly(q, d, Branch::plus, start);
        benchmark::DoNotOptimize(root);
        i = (i + 1) % set.size();
    }
}

void BM_ExactPathFromEstimate(benchmark::State& state)
{
    exact_path<true>(state);
}

void BM_ExactPathFromZero(benchmark::State& state)
{
    exact_path<false>(state);
}

BENCHMARK(BM_ExactPathFromEstimate);
BENCHMARK(BM_ExactPathFromZero);
BENCHMARK_MAIN();

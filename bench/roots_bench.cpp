// The root computation against the plain double-precision formula, each
// iteration solving one equation from the same pre-generated set.
#include "random_coefficients.hpp"
#include "roots.hpp"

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

// The formula as the original program has it, with D formed exactly.  Kept
// out of line, as solve_quadratic is in its own file, so that both pay for
// one call.
[[gnu::noinline]] Roots plain_formula(const Coefficients& q)
{
    const double s = std::sqrt(discriminant(q).approximate());
    const double minus_b = -static_cast<double>(q.b);
    const double two_a = 2.0 * q.a;
    return {static_cast<float>((minus_b + s) / two_a), static_cast<float>((minus_b - s) / two_a)};
}

template <Roots (*Solve)(const Coefficients&)>
void solve_each(benchmark::State& state)
{
    const std::vector<Coefficients>& set = equations();
    std::size_t i = 0;
    for (auto _ : state) {
        Roots roots = Solve(set[i]);
        benchmark::DoNotOptimize(roots);
        i = (i + 1) % set.size();
    }
}

void BM_PlainFormula(benchmark::State& state)
{
    solve_each<plain_formula>(state);
}

void BM_Roots(benchmark::State& state)
{
    solve_each<solve_quadratic>(state);
}

} // namespace

BENCHMARK(BM_PlainFormula);
BENCHMARK(BM_Roots);
BENCHMARK_MAIN();

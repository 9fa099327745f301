// The roots against the solvers a user would pick instead, in one process,
// interleaved on the same triples: nanoseconds per equation on every kind
// of triple (uniform ones of every kind, D < 0 and a = 0 among them; those
// with real roots; small ones; the near-midpoint file; and a chain in which
// each equation depends on the last one's roots), and how many roots each
// misrounds, judged by the exact path searching from zero (whole
// integer comparisons, which the fast path's estimate does not steer).
//   solvers_bench NEAR_MIDPOINTS_FILE FAST_PATH_MISROUNDS_FILE
// Built twice, as the program is (x87) and with SSE2 arithmetic.
#include "exact_root.hpp"
#include "random_coefficients.hpp"
#include "roots.hpp"

#include <boost/math/tools/roots.hpp>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_poly.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Set = std::vector<Coefficients>;

// Each solver gives the root formed with +sqrt(D) first, as quadratic
// prints them, rounded once to binary32.  Out of line, as solve_quadratic
// is in its own file, so that each pays for one call.

[[gnu::noinline]] Roots textbook_float(const Coefficients& q)
{
    const float a = static_cast<float>(q.a), b = static_cast<float>(q.b), c = static_cast<float>(q.c);
    const float s = std::sqrt(b * b - 4.0f * a * c);
    return {(-b + s) / (2.0f * a), (-b - s) / (2.0f * a)};
}

[[gnu::noinline]] Roots textbook_double(const Coefficients& q)
{
    const double a = q.a, b = q.b, c = q.c;
    const double s = std::sqrt(b * b - 4.0 * a * c);
    return {static_cast<float>((-b + s) / (2.0 * a)), static_cast<float>((-b - s) / (2.0 * a))};
}

template <typename Real>
Roots cancellation_free(const Coefficients& q)
{
    const Real a = q.a, b = q.b, c = q.c;
    const Real s = std::sqrt(b * b - Real{4} * a * c);
    const Real w = b < 0 ? -b + s : -b - s; // |b| + s, with -b's sign
    const Real far = w / (Real{2} * a), near = (Real{2} * c) / w;
    const bool plus_is_far = b < 0;
    const Real first = plus_is_far ? far : near, second = plus_is_far ? near : far;
    return {static_cast<float>(first), static_cast<float>(second)};
}

[[gnu::noinline]] Roots cancellation_free_double(const Coefficients& q)
{
    return cancellation_free<double>(q);
}

[[gnu::noinline]] Roots cancellation_free_long_double(const Coefficients& q)
{
    return cancellation_free<long double>(q);
}

// GSL and Boost.Math give the roots in ascending order: the +sqrt(D) one is
// the larger for a > 0.
Roots in_quadratics_order(const Coefficients& q, double low, double high)
{
    return q.a > 0 ? Roots{static_cast<float>(high), static_cast<float>(low)}
                   : Roots{static_cast<float>(low), static_cast<float>(high)};
}

[[gnu::noinline]] Roots gsl(const Coefficients& q)
{
    double low = NAN, high = NAN;
    gsl_poly_solve_quadratic(q.a, q.b, q.c, &low, &high);
    return in_quadratics_order(q, low, high);
}

[[gnu::noinline]] Roots boost_math(const Coefficients& q)
{
    const auto [low, high] = boost::math::tools::quadratic_roots(double(q.a), double(q.b), double(q.c));
    return in_quadratics_order(q, low, high);
}

using Solver = Roots (*)(const Coefficients&);
struct Entry {
    const char* name;
    Solver solve;
};
const Entry solvers[] = {
    {"this project", solve_quadratic},
    {"textbook, float", textbook_float},
    {"textbook, double", textbook_double},
    {"cancellation-free, double", cancellation_free_double},
    {"cancellation-free, long double", cancellation_free_long_double},
    {"GSL gsl_poly_solve_quadratic", gsl},
    {"Boost.Math quadratic_roots", boost_math},
};
constexpr std::size_t solver_count = sizeof solvers / sizeof solvers[0];
constexpr std::size_t textbook_double_index = 2, gsl_index = 5;

bool has_real_roots(const Coefficients& q)
{
    return q.a != 0 && !discriminant(q).is_negative();
}

// size triples of width bits, only those with real roots if asked.
Set random_set(std::uint64_t seed, unsigned width, std::size_t size, bool real_roots_only = true)
{
    Set set;
    Random random{seed};
    while (set.size() < size) {
        const Coefficients q{random.coefficient(width), random.coefficient(width), random.coefficient(width)};
        if (!real_roots_only || has_real_roots(q))
            set.push_back(q);
    }
    return set;
}

Set read_set(const char* path)
{
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "solvers_bench: cannot read %s\n", path);
        std::exit(1);
    }
    Set set;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        Coefficients q{};
        if (fields >> q.a >> q.b >> q.c && has_real_roots(q))
            set.push_back(q);
    }
    return set;
}

struct Reference {
    std::vector<Roots> roots;
};

Reference reference(const Set& set)
{
    Reference exact;
    for (const Coefficients& q : set) {
        const Discriminant d = discriminant(q);
        exact.roots.push_back({round_root_exactly(q, d, branch_of(0), 0.0f),
                               round_root_exactly(q, d, branch_of(1), 0.0f)});
    }
    return exact;
}

// Roots whose value differs from the correctly rounded one (a zero's sign
// is not held against a peer).
std::size_t misrounded(Solver solve, const Set& set, const Reference& exact)
{
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const Roots got = solve(set[i]);
        wrong += !(got.first == exact.roots[i].first);
        wrong += !(got.second == exact.roots[i].second);
    }
    return wrong;
}

volatile float sink;

// The time to solve the whole set: each equation on its own (the
// processor may overlap them), or as a chain, where the root's lowest bit
// changes the next equation's c, so that each waits for the last result.
template <bool Chained>
double seconds(Solver solve, const Set& set)
{
    float sum = 0;
    std::int32_t carried = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Coefficients& q : set) {
        const Roots roots = solve(Chained ? Coefficients{q.a, q.b, q.c ^ carried} : q);
        if constexpr (Chained)
            carried = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(roots.first) & 1);
        else
            sum += roots.first + roots.second;
    }
    const auto end = std::chrono::steady_clock::now();
    sink = sum + static_cast<float>(carried);
    return std::chrono::duration<double>(end - start).count();
}

// Nanoseconds per equation of each solver on set: rounds in which every
// solver solves the whole set, in an order that turns each round, and the
// fastest round of each.  The rounds span a few seconds, so that each
// solver's fastest falls outside the spells, a fraction of a second long,
// in which another load on a shared processor slows everything.
template <bool Chained = false>
std::vector<double> nanoseconds(const Set& set, int rounds = 200)
{
    std::vector<double> best(solver_count, 1e30);
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < solver_count; ++k) {
            const std::size_t s = (k + static_cast<std::size_t>(round)) % solver_count;
            best[s] = std::min(best[s], seconds<Chained>(solvers[s].solve, set));
        }
    for (double& t : best)
        t = t * 1e9 / static_cast<double>(set.size());
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: solvers_bench NEAR_MIDPOINTS_FILE FAST_PATH_MISROUNDS_FILE\n");
        return 2;
    }
    gsl_set_error_handler_off();
    const Set near_midpoints = read_set(argv[1]);
    const Set fast_path_misrounds = read_set(argv[2]);
    const Set uniform = random_set(0x9e3779b97f4a7c15u, 32, 1'000'000);
    const Set small = random_set(0x2545f4914f6cdd1du, 7, 1'000'000);
    const Set every_kind = random_set(0x9e3779b97f4a7c15u, 32, 100'000, false);
    const Set timed_real(uniform.begin(), uniform.begin() + 100'000);
    const Set timed_small(small.begin(), small.begin() + 100'000);

    struct Timed {
        const char* name;
        std::vector<double> ns;
    };
    const Timed timed[] = {
        {"every", nanoseconds(every_kind)},
        {"real", nanoseconds(timed_real)},
        {"small", nanoseconds(timed_small)},
        {"near", nanoseconds(near_midpoints, 20000)},
        {"chained", nanoseconds<true>(every_kind)},
    };

    struct Judged {
        const char* name;
        const Set* set;
        Reference exact;
    };
    const Judged judged[] = {
        {"near_midpoints", &near_midpoints, reference(near_midpoints)},
        {"fast_path_misrounds", &fast_path_misrounds, reference(fast_path_misrounds)},
        {"uniform 10^6", &uniform, reference(uniform)},
        {"small 10^6", &small, reference(small)},
    };

    std::printf("%s arithmetic; ns per equation (fastest of the rounds) on uniform int32 triples of\n"
                "every kind, those with real roots, small ones, near_midpoints.txt and a chain of\n"
                "every kind; the ratio of each to the textbook double formula's and to GSL's;\n"
                "roots misrounded of 2 per equation\n\n",
#if defined(__SSE2_MATH__)
                "SSE2"
#else
                "x87"
#endif
    );
    const auto width = [](const char* name) { return std::max(8, static_cast<int>(std::string(name).size())); };
    std::printf("%-31s", "solver");
    for (const Timed& t : timed)
        std::printf(" %8s", t.name);
    for (const Timed& t : timed)
        std::printf(" %8s", (std::string("/dbl ") + t.name).substr(0, 8).c_str());
    for (const Timed& t : timed)
        std::printf(" %8s", (std::string("/GSL ") + t.name).substr(0, 8).c_str());
    for (const Judged& j : judged)
        std::printf(" %*s", width(j.name), j.name);
    std::printf("\n");
    for (std::size_t s = 0; s < solver_count; ++s) {
        std::printf("%-31s", solvers[s].name);
        for (const Timed& t : timed)
            std::printf(" %8.2f", t.ns[s]);
        for (const Timed& t : timed)
            std::printf(" %8.2f", t.ns[s] / t.ns[textbook_double_index]);
        for (const Timed& t : timed)
            std::printf(" %8.2f", t.ns[s] / t.ns[gsl_index]);
        for (const Judged& j : judged)
            std::printf(" %*zu", width(j.name), misrounded(solvers[s].solve, *j.set, j.exact));
        std::printf("\n");
    }
    std::printf("\n%zu, %zu, %zu and %zu equations\n", near_midpoints.size(), fast_path_misrounds.size(),
                uniform.size(), small.size());
    return 0;
}

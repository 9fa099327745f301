#pragma once

// The two halves of solve_quadratic, the fast path and the exact path, as
// the tests, the fuzzer and the benchmark drive them one by one.

#include "roots.hpp"

#include <bit>
#include <cstdint>

enum class Branch { plus, minus };

// How many units in the last place the double value is from the pattern of
// the nearest binary32 midpoint (the 29 bits below binary32 precision equal
// to 2^28); 0 on a midpoint.  Inline: the rounding test of the common path.
inline std::uint32_t ulps_from_binary32_midpoint(double value)
{
    constexpr std::uint32_t midpoint_pattern = 1u << 28;
    const auto below_binary32 =
        static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value)) & 0x1fffffffu;
    return below_binary32 > midpoint_pattern ? below_binary32 - midpoint_pattern
                                             : midpoint_pattern - below_binary32;
}

// A root in double precision and whether its rounding to binary32 is proven
// to be the correct one.
struct FastRoot {
    double value;
    bool proven;
};

struct FastRoots {
    FastRoot first;
    FastRoot second;
};

// For a != 0, D >= 0, and not both b and c zero.
FastRoots fast_roots(const Coefficients& q, const Discriminant& d);

// The correctly rounded root of the branch, found exactly, starting the
// search at start, a nonzero binary32 value a few units from the root.
float round_root_exactly(const Coefficients& q, const Discriminant& d, Branch branch, float start);

// The sign (-1, 0, +1) of r - m, for the root r of the branch and a double m
// that is 0 or between 2^-40 and 2^40 in magnitude.  Requires a != 0, D >= 0.
int compare_root_with(const Coefficients& q, const Discriminant& d, Branch branch, double m);

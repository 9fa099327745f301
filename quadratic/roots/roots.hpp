#pragma once

#include "coefficients.hpp"

// The two roots of a*x*x + b*x + c = 0, each the binary32 value nearest to
// the exact root (ties to even).  first is (-b + sqrt(D)) / (2a), second is
// (-b - sqrt(D)) / (2a); a root that is exactly zero has the sign of a.
// D < 0 gives NaN for both; a = 0 divides the exact numerators by +0.
struct Roots {
    float first;
    float second;
};

// quadratic's roots by index, 0 the first and 1 the second, as the fast
// path places them and the exact path's Branch names them (branch_of).
inline float root_at(const Roots& roots, unsigned index)
{
    return index == 0 ? roots.first : roots.second;
}

Roots solve_quadratic(const Coefficients& q);

// A root that is exactly zero, with the sign of a.
inline float signed_zero(std::int32_t a)
{
    return a > 0 ? 0.0f : -0.0f;
}

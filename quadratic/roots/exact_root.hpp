#pragma once

// The exact path of the root computation, for the roots whose rounding the
// fast path cannot prove.

#include "roots.hpp"

enum class Branch { plus, minus };

// The correctly rounded root of the branch, found exactly; a root that is
// exactly zero has the sign of a.  Requires a != 0 and D >= 0 (a real
// root to round).  start is where the search begins: the
// fast path's estimate, which is almost always the answer, or any float.
float round_root_exactly(const Coefficients& q, const Discriminant& d, Branch branch, float start);

// The sign (-1, 0, +1) of r - m, for the root r of the branch and a double m
// that is 0 or between 2^-40 and 2^40 in magnitude.  Requires a != 0, D >= 0.
int compare_root_with(const Coefficients& q, const Discriminant& d, Branch branch, double m);

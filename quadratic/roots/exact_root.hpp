#pragma once

// The exact path of the root computation, for the roots whose rounding the
// fast path cannot prove.

#include "roots.hpp"

enum class Branch { plus, minus };

// The branch of quadratic's root of that index: the first root takes +sqrt(D).
constexpr Branch branch_of(unsigned index)
{
    return index == 0 ? Branch::plus : Branch::minus;
}

// The correctly rounded root of the branch, found exactly; a root that is
// exactly zero has the sign of a.  Requires a != 0 and D >= 0 (a real
// root to round).  start is where the search begins: the
// fast path's estimate, which is almost always the answer, or any float.
float round_root_exactly(const Coefficients& q, const Discriminant& d, Branch branch, float start);

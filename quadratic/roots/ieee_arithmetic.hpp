#pragma once

// What the roots' floating point needs of the compiler and of the processor:
// IEEE 754 arithmetic, each operation rounded to nearest, with signed zeros,
// infinities and NaNs, in the order written.

#include <cmath>
#include <cstdint>
#include <limits>

// The flags that let the compiler break those rules, refused by name.  g++
// says which of them is on; clang says so only of the two below, and its
// other parts of -ffast-math are turned off for the roots' code instead.
#if defined(__FAST_MATH__)
#error "-ffast-math breaks the roots' arithmetic (signed zeros, NaNs, the order of operations): build without it"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "-ffinite-math-only breaks the roots' NaNs and infinities: build without it"
#endif
#if defined(__NO_SIGNED_ZEROS__)
#error "-fno-signed-zeros breaks the sign of a zero root: build without it"
#endif
#if defined(__ASSOCIATIVE_MATH__)
#error "-fassociative-math reorders the sums that make the discriminant exact: build without it"
#endif
#if defined(__RECIPROCAL_MATH__)
#error "-freciprocal-math rounds each root twice: build without it"
#endif
#if defined(__clang__)
#pragma float_control(precise, on)
#endif

// Whether the x87 rounds to its full 64-bit significand, as Linux starts
// every process; a library or runtime may have set 53 or 24 bits before
// main.  Always true where std::double_t is double (SSE2), whose arithmetic
// the precision control does not touch.
inline bool x87_precision_is_64_bits()
{
    if constexpr (std::numeric_limits<std::double_t>::digits >= 64) {
        // 1 + 2^-63 is exact in 64 bits and rounds to 1 in 53 or 24.  The
        // empty asm hides the value from the compiler, which would fold the
        // test, and makes it be done again on every call.  > is one
        // comparison, which no NaN needs a second flag for.
        long double one = 1;
        asm volatile("" : "+t"(one));
        return one + 0x1p-63L > one;
    } else {
        return true;
    }
}

#pragma once

// What the roots' floating point needs of the compiler and of the processor:
// IEEE 754 arithmetic, each operation rounded to nearest, with signed zeros,
// infinities and NaNs, in the order written, and no exception trapped.
// Linux starts every process so; quadratic's main sets it again first
// (use_default_floating_point_environment), for code that ran before it.

#include <cfenv>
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

// x86's floating point, x87 or SSE: its invalid operations give the NaN
// below, and its environment is set by two instructions of its own.
#if defined(__i386__) || defined(__x86_64__)
#define CONSOLE_X86_FLOATING_POINT 1
#else
#define CONSOLE_X86_FLOATING_POINT 0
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

// The NaN that x86 arithmetic gives for an invalid operation such as the
// square root of a negative number or 0/0: the quiet NaN with the sign bit
// set, which printf shows as "-nan".  The roots give it on every
// architecture; where the processor's invalid operations give the positive
// one (ARM, POWER, RISC-V, s390x), it takes that one's place.  Spelled out
// so that it does not depend on what the compiler folds at compile time.
inline const float invalid_nan = -std::numeric_limits<float>::quiet_NaN();
inline float with_invalid_nan(float value)
{
#if CONSOLE_X86_FLOATING_POINT
    return value;
#else
    return std::isnan(value) ? invalid_nan : value;
#endif
}

// value as a double for printf, sign and all: RISC-V's conversion gives its
// one positive NaN for any NaN, and the sign is put back by a sign
// injection, which every processor does on the bits alone.
inline double widened(float value)
{
    return std::copysign(static_cast<double>(value), std::signbit(value) ? -1.0 : 1.0);
}

// Round to nearest, every exception masked and its flag cleared, and on the
// x87 the 64-bit significand: the environment Linux starts a process with,
// which the roots and printf's %f assume.  A preloaded library's
// constructor may have changed it before main.
inline void use_default_floating_point_environment()
{
#if CONSOLE_X86_FLOATING_POINT
    // Two instructions rather than libm's fesetenv, which would add a
    // library and, on i386, a symbol version after GLIBC_2.0.  fnclex
    // first: a flag raised while its exception was masked traps at the next
    // waiting instruction, fldcw among them, once it is unmasked.
    const std::uint16_t x87_default = 0x037f;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(x87_default));
    // MXCSR where the build does SSE arithmetic; the i386 build does none,
    // and glibc's printf reads the x87's rounding control, so there it is no
    // one's affair, and an i686 without SSE is not asked for it.
#if defined(__SSE__)
    const std::uint32_t sse_default = 0x1f80;
    asm volatile("ldmxcsr %0" : : "m"(sse_default));
#endif
#else
    std::fesetenv(FE_DFL_ENV);
#endif
}

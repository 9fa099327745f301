#pragma once

#include <cstdint>

struct Coefficients {
    std::int32_t a;
    std::int32_t b;
    std::int32_t c;
};

// D = b*b - 4*a*c needs 66 bits: b*b <= 2^62 and |4*a*c| <= 2^64.  The
// exact path keeps it exactly as 4*quarter + remainder, with quarter =
// floor(b*b/4) - a*c (|quarter| < 2^63) and remainder = b*b mod 4, which is
// 0 or 1.
struct Discriminant {
    std::int64_t quarter;
    std::uint32_t remainder;

    bool is_negative() const { return quarter < 0; }
};

inline Discriminant discriminant(const Coefficients& q)
{
    const std::int64_t b_squared = std::int64_t{q.b} * q.b;
    const std::int64_t a_times_c = std::int64_t{q.a} * q.c;
    return {(b_squared >> 2) - a_times_c, static_cast<std::uint32_t>(b_squared & 3)};
}

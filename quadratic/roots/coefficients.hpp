#pragma once

#include <cstdint>

struct Coefficients {
    std::int32_t a;
    std::int32_t b;
    std::int32_t c;
};

// D = b*b - 4*a*c needs 66 bits: b*b <= 2^62 and |4*a*c| <= 2^64.  It is
// kept exactly as 4*quarter + remainder, with quarter = floor(b*b/4) - a*c
// (|quarter| < 2^63) and remainder = b*b mod 4, which is 0 or 1.
struct Discriminant {
    std::int64_t quarter;
    std::uint32_t remainder;

    bool is_negative() const { return quarter < 0; }

    // D in floating point: quarter converted, then 4*quarter + remainder
    // added.  How many roundings that takes depends on where the x87 keeps
    // the intermediate results; roots_error.g covers every case.  quarter
    // is converted from its 32-bit halves, each exact (the low one offset
    // into the signed range, which the x87 loads), so that their sum is
    // quarter rounded once, as a conversion of the whole rounds it: the
    // whole would reach the x87 as a 64-bit load of two 32-bit stores,
    // which stalls on store forwarding.
    double approximate() const
    {
        const auto high = static_cast<std::int32_t>(quarter >> 32);
        const auto low_offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(quarter) ^ 0x80000000u);
        const double low = static_cast<double>(low_offset) + 0x1p31;
        return 4.0 * (static_cast<double>(high) * 0x1p32 + low) + remainder;
    }
};

inline Discriminant discriminant(const Coefficients& q)
{
    const std::int64_t b_squared = std::int64_t{q.b} * q.b;
    const std::int64_t a_times_c = std::int64_t{q.a} * q.c;
    return {(b_squared >> 2) - a_times_c, static_cast<std::uint32_t>(b_squared & 3)};
}

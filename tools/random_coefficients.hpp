#pragma once

// The xorshift generator that the sweep, the near-midpoint search and the
// benchmark draw their coefficients from: fast, and the same sequence on
// every machine for a given seed.

#include <cstdint>

struct Random {
    std::uint64_t state;

    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }

    // A value of at most width bits (all 32 from 32 on), negative half the time.
    std::int32_t coefficient(unsigned width) { return signed_value(next(), width); }

    // Any 32-bit value, with small ones as often as large ones.
    std::int32_t coefficient()
    {
        const std::uint32_t bits = next();
        return signed_value(bits, next() % 33);
    }

private:
    std::int32_t signed_value(std::uint32_t bits, unsigned width)
    {
        const std::uint32_t magnitude = width >= 32 ? bits : bits & ((1u << width) - 1);
        return static_cast<std::int32_t>(next() & 1 ? 0u - magnitude : magnitude);
    }
};

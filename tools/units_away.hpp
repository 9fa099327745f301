#pragma once

// A binary32 value some units in the last place from f, stepping its bit
// pattern (within one sign, patterns order as the values do): the far
// starts of the exact path that the tests and the fuzzer try.

#include <bit>
#include <cstdint>

inline float units_away(float f, std::int32_t units)
{
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + static_cast<std::uint32_t>(units));
}

#pragma once

#include <cstdint>

// A fixed-width unsigned integer of 256 bits, for the exact side of the root
// computation.  i386 has no 128-bit type, and the comparisons there need up
// to 250 bits (the static_asserts in exact_root.cpp hold that), so this is
// kept simple: 32-bit limbs, least significant first, products formed in 64
// bits.  Results that do not fit are cut to 256 bits.
class WideUint {
public:
    static constexpr int limb_count = 8;

    constexpr WideUint() = default;

    static constexpr WideUint from(std::uint64_t value)
    {
        WideUint result;
        result.limbs_[0] = static_cast<std::uint32_t>(value);
        result.limbs_[1] = static_cast<std::uint32_t>(value >> 32);
        return result;
    }

    constexpr bool is_zero() const
    {
        for (std::uint32_t limb : limbs_)
            if (limb != 0)
                return false;
        return true;
    }

    constexpr WideUint shifted_left(unsigned bits) const
    {
        WideUint result;
        const unsigned limbs = bits / 32;
        const unsigned rest = bits % 32;
        for (int i = limb_count - 1; i >= static_cast<int>(limbs); --i) {
            const int from = i - static_cast<int>(limbs);
            std::uint32_t limb = limbs_[from] << rest;
            if (rest != 0 && from > 0)
                limb |= limbs_[from - 1] >> (32 - rest);
            result.limbs_[i] = limb;
        }
        return result;
    }

    friend constexpr WideUint operator+(const WideUint& x, const WideUint& y)
    {
        WideUint sum;
        std::uint64_t carry = 0;
        for (int i = 0; i < limb_count; ++i) {
            carry += std::uint64_t{x.limbs_[i]} + y.limbs_[i];
            sum.limbs_[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        return sum;
    }

    // x - y for x >= y.
    friend constexpr WideUint operator-(const WideUint& x, const WideUint& y)
    {
        WideUint difference;
        std::uint32_t borrow = 0;
        for (int i = 0; i < limb_count; ++i) {
            const std::uint64_t subtrahend = std::uint64_t{y.limbs_[i]} + borrow;
            difference.limbs_[i] = static_cast<std::uint32_t>(x.limbs_[i] - subtrahend);
            borrow = x.limbs_[i] < subtrahend ? 1 : 0;
        }
        return difference;
    }

    friend constexpr WideUint operator*(const WideUint& x, const WideUint& y)
    {
        WideUint product;
        for (int i = 0; i < limb_count; ++i) {
            if (x.limbs_[i] == 0)
                continue;
            std::uint64_t carry = 0;
            for (int j = 0; i + j < limb_count; ++j) {
                carry += std::uint64_t{x.limbs_[i]} * y.limbs_[j] + product.limbs_[i + j];
                product.limbs_[i + j] = static_cast<std::uint32_t>(carry);
                carry >>= 32;
            }
        }
        return product;
    }

    // -1, 0 or +1 as x is less than, equal to or greater than y.
    friend constexpr int compare(const WideUint& x, const WideUint& y)
    {
        for (int i = limb_count - 1; i >= 0; --i)
            if (x.limbs_[i] != y.limbs_[i])
                return x.limbs_[i] < y.limbs_[i] ? -1 : 1;
        return 0;
    }

private:
    std::uint32_t limbs_[limb_count]{};
};

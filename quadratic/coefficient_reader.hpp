#pragma once

#include "white_space.hpp"

#include <cstdint>
#include <string_view>

// How reading one coefficient ended.
enum class ReadStatus {
    ok,
    end_of_input,     // nothing but white space before the input ended
    read_error,       // the source reported an error
    not_a_number,     // no decimal digit where the number should start
    trailing_garbage, // digits followed by something other than white space
    out_of_range,     // outside -2147483648..2147483647
};

// What went wrong, in Spanish, to follow "el primer coeficiente" and the like.
std::string_view describe(ReadStatus status);

namespace coefficient_reader_detail {

inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

} // namespace coefficient_reader_detail

// Reads one decimal integer the way "%d" starts one: white space is skipped,
// then an optional sign and decimal digits.  Unlike "%d", the number must end
// at white space or at the end of input and fit in 32 bits.  The character
// that ends the number is put back, so a line of several numbers serves
// several reads; so is the character that stops the reading on an error, as
// "%d" leaves it unread.  Stops at the first digit that makes the number too
// large, so absurdly long input costs no more than its leading zeros.
// Source is one of the classes in input_source.hpp.
template <class Source>
ReadStatus read_coefficient(Source& in, std::int32_t& value)
{
    using namespace coefficient_reader_detail;

    int c = in.next_after_white_space();
    if (c < 0)
        return in.failed() ? ReadStatus::read_error : ReadStatus::end_of_input;

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = in.next();
    }
    if (!is_digit(c)) {
        if (c < 0)
            return in.failed() ? ReadStatus::read_error : ReadStatus::not_a_number;
        in.put_back();
        return ReadStatus::not_a_number;
    }

    // The magnitude is kept in 32 unsigned bits; it may reach 2^31 only for
    // a negative number.
    const std::uint32_t limit = negative ? 0x80000000u : 0x7fffffffu;
    std::uint32_t magnitude = 0;
    for (; is_digit(c); c = in.next()) {
        const auto digit = static_cast<std::uint32_t>(c - '0');
        if (magnitude > (limit - digit) / 10) {
            in.put_back();
            return ReadStatus::out_of_range;
        }
        magnitude = magnitude * 10 + digit;
    }

    if (c < 0) {
        if (in.failed())
            return ReadStatus::read_error;
    } else {
        in.put_back();
        if (!is_space(c))
            return ReadStatus::trailing_garbage;
    }

    // Two's complement: the negation of 2^31 as an unsigned is 2^31 itself,
    // which converts to -2^31.
    value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
    return ReadStatus::ok;
}

#pragma once

#include "file_descriptor_input.hpp"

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

// What went wrong, in Spanish, to follow "el primer coeficiente" and the
// like; for any status but ok.
std::string_view describe(ReadStatus status);

// Reads one decimal integer the way "%d" starts one: white space is skipped,
// then an optional sign and decimal digits.  Unlike "%d", the number must end
// at white space or at the end of input and fit in 32 bits.  The character
// that ends the number is put back, so a line of several numbers serves
// several reads; so is the character that stops the reading on an error:
// the first that cannot be part of the number, or the digit that takes it out
// of range (where "%d" would take every digit).  Stopping there, absurdly
// long input costs no more than its leading zeros.
ReadStatus read_coefficient(FileDescriptorInput& in, std::int32_t& value);

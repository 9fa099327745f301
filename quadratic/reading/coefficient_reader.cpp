/*
 * Parses one signed 32-bit decimal integer from the buffered descriptor input and words each
 * failure in Spanish. A negative character means that no byte was taken, and failed() then tells
 * an error from the end of input. The result is stored only on success.
 */
#include "coefficient_reader.hpp"

#include "white_space.hpp"

namespace {

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string_view describe(ReadStatus status)
{
    switch (status) { // GCOVR_EXCL_BR_LINE: no caller describes success
    case ReadStatus::ok: // GCOVR_EXCL_LINE
        break;           // GCOVR_EXCL_LINE
    case ReadStatus::end_of_input:
        return "no se ha introducido: la entrada ha terminado";
    case ReadStatus::read_error:
        return "no se ha podido leer de la entrada estandar";
    case ReadStatus::not_a_number:
        return "no es un numero entero";
    case ReadStatus::trailing_garbage:
        return "no es un numero entero: lleva caracteres tras las cifras";
    case ReadStatus::out_of_range:
        return "esta fuera del rango de -2147483648 a 2147483647";
    }
    // Passing ok breaks out of the switch to here, which is undefined behaviour: callers must
    // check for ok first.
    __builtin_unreachable(); // GCOVR_EXCL_LINE
}

ReadStatus read_coefficient(FileDescriptorInput& in, std::int32_t& value)
{
    int c = in.next_after_white_space();
    if (c < 0)
        return in.failed() ? ReadStatus::read_error : ReadStatus::end_of_input;

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = in.next();
    }
    if (!is_digit(c)) {
        // Nothing is put back here: the end took no byte, so put_back would step onto the sign
        // instead.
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
        // For -2147483648 the last step has magnitude 214748364 and digit 8, and (2147483648 - 8)
        // / 10 is 214748364, so it passes. Without the sign the bound is 214748363, and the 8 is
        // put back.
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
        // Done before the test, so a separator and a stray character are both left unread.
        in.put_back();
        if (!is_space(c))
            return ReadStatus::trailing_garbage;
    }

    // Two's complement: the negation of 2^31 as an unsigned is 2^31 itself,
    // which converts to -2^31.
    value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
    return ReadStatus::ok;
}

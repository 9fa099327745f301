/*
 * Parses one signed 32-bit decimal integer from a stdio stream and words each outcome in Spanish.
 * The parser works one character at a time with a single character of lookahead, and stores the
 * value only once the number and what ends it have been accepted, so a failed read leaves the
 * caller's variable untouched.
 */
#include "coefficient_reader.hpp"

namespace {

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

ReadStatus end_status(std::FILE* in)
{
    return std::ferror(in) ? ReadStatus::read_error : ReadStatus::end_of_input;
}

} // namespace

ReadStatus read_coefficient(std::FILE* in, std::int32_t& value)
{
    int c = std::getc(in);
    while (is_space(c))
        c = std::getc(in);
    if (c == EOF)
        return end_status(in);

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(in);
    }
    // A sign with nothing after it is not_a_number, unless the stream failed.
    if (!is_digit(c))
        return c == EOF && std::ferror(in) ? ReadStatus::read_error : ReadStatus::not_a_number;

    // The magnitude is kept in 32 unsigned bits; it may reach 2^31 only for
    // a negative number.
    const std::uint32_t limit = negative ? 0x80000000u : 0x7fffffffu;
    std::uint32_t magnitude = 0;
    for (; is_digit(c); c = std::getc(in)) {
        const auto digit = static_cast<std::uint32_t>(c - '0');
        // Tested before multiplying, so the magnitude cannot wrap. With the positive limit,
        // 214748364 followed by 7 passes, as (2147483647 - 7) / 10 is 214748364; followed by 8 the
        // bound drops to 214748363 and the number is refused.
        if (magnitude > (limit - digit) / 10)
            return ReadStatus::out_of_range;
        magnitude = magnitude * 10 + digit;
    }

    if (c == EOF) {
        if (std::ferror(in))
            return ReadStatus::read_error;
    } else if (is_space(c)) {
        // The next call skips this character as leading white space.
        std::ungetc(c, in);
    } else {
        return ReadStatus::trailing_garbage;
    }

    // Two's complement: the negation of 2^31 as an unsigned is 2^31 itself,
    // which converts to -2^31.
    value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
    return ReadStatus::ok;
}

const char* describe(ReadStatus status)
{
    switch (status) {
    case ReadStatus::ok:
        return "es valido";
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
    return "no es valido";
}

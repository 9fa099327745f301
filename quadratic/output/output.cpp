#include "output.hpp"

#include "platform.hpp"

#include <unistd.h>

namespace {

// Plain loops rather than memcpy: the program imports no string function
// (and is built so that the compiler does not make one of this loop).
char* copy(std::string_view bytes, char* to)
{
    for (const char c : bytes)
        *to++ = c;
    return to;
}

} // namespace

void report(std::initializer_list<std::string_view> parts)
{
    constexpr std::string_view name = "quadratic: ";
    char line[256];
    char* end = copy(name, line);
    for (const std::string_view part : parts) {
        // No message of ours is this long: a guard for the buffer, which no
        // run can take.
        if (part.size() > static_cast<std::size_t>(line + sizeof line - 1 - end)) // GCOVR_EXCL_BR_LINE
            break; // GCOVR_EXCL_LINE
        end = copy(part, end);
    }
    *end++ = '\n';
    // Should a line not get through, there is nowhere left to say so, and
    // no later line goes after it.
    static bool failed = false;
    if (!failed)
        failed = write_all(STDERR_FILENO, line, static_cast<std::size_t>(end - line)) != 0;
}

void Output::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        // No run gathers a full buffer between two flushes (the longest,
        // the equation and the result, is under 250 bytes): this keeps a
        // longer text whole, and no test can take it.
        if (size_ == sizeof buffer_) // GCOVR_EXCL_BR_LINE
            flush(); // GCOVR_EXCL_LINE
        const std::size_t room = sizeof buffer_ - size_;
        const std::size_t taken = bytes.size() < room ? bytes.size() : room; // GCOVR_EXCL_BR_LINE: as above
        copy(bytes.substr(0, taken), buffer_ + size_);
        size_ += taken;
        bytes.remove_prefix(taken);
    }
}

void Output::append_decimal(std::int32_t value)
{
    // Two's complement: the magnitude of -2^31 is 2^31 as an unsigned.
    auto magnitude = static_cast<std::uint32_t>(value);
    if (value < 0)
        magnitude = 0u - magnitude;
    char digits[11];
    char* first = digits + sizeof digits;
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--first = '-';
    append({first, static_cast<std::size_t>(digits + sizeof digits - first)});
}

void Output::flush()
{
    if (size_ != 0 && error_ == 0)
        error_ = write_all(fd_, buffer_, size_);
    size_ = 0;
}

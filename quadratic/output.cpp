#include "output.hpp"

#include "system_calls.hpp"

#include <cerrno>
#include <unistd.h>

int write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const long written = system_call::write(fd, data, size);
        if (written == -EINTR)
            continue;
        if (written <= 0)
            return written == 0 ? EIO : static_cast<int>(-written);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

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
        if (part.size() > static_cast<std::size_t>(line + sizeof line - 1 - end))
            break; // no message of ours is this long
        end = copy(part, end);
    }
    *end++ = '\n';
    // Should the message not get through, there is nowhere left to say so.
    write_all(STDERR_FILENO, line, static_cast<std::size_t>(end - line));
}

void Output::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (size_ == sizeof buffer_)
            flush();
        const std::size_t room = sizeof buffer_ - size_;
        const std::size_t taken = bytes.size() < room ? bytes.size() : room;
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
    if (size_ == 0)
        return;
    const int error = write_all(fd_, buffer_, size_);
    if (error != 0 && ok_) {
        ok_ = false;
        error_ = error;
    }
    size_ = 0;
}

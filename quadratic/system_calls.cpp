/*
 * Gives the rest of the program one convention for reading, writing and seeking on both platforms:
 * i386 puts the arguments straight into kernel calls, other builds fold errno into the result of
 * the library functions.
 */
#include "system_calls.hpp"

#if defined(__i386__)

#include "linux_system_call.hpp"

namespace {

// The i386 Linux system call numbers.
constexpr long number_read = 3;
constexpr long number_write = 4;
constexpr long number_llseek = 140;

} // namespace

namespace system_call {

long read(int fd, void* buffer, std::size_t size)
{
    return linux_system_call(number_read, fd, reinterpret_cast<long>(buffer), static_cast<long>(size));
}

long write(int fd, const void* buffer, std::size_t size)
{
    return linux_system_call(number_write, fd, reinterpret_cast<long>(buffer),
                             static_cast<long>(size));
}

std::int64_t seek(int fd, std::int64_t offset, int whence)
{
    // _llseek(fd, offset_high, offset_low, &result, whence)
    std::int64_t position = 0;
    // A 64-bit offset does not fit an i386 long, so it travels as two 32-bit halves: -1 becomes
    // 0xffffffff in both.
    const auto high = static_cast<long>(static_cast<std::uint64_t>(offset) >> 32);
    const auto low = static_cast<long>(static_cast<std::uint32_t>(offset));
    const long result =
        linux_system_call(number_llseek, fd, high, low, reinterpret_cast<long>(&position), whence);
    // The call's own result carries only success or the error; the new offset arrives through the
    // pointer.
    return result < 0 ? result : position;
}

} // namespace system_call

#else

#include <cerrno>
#include <unistd.h>

namespace system_call {

long read(int fd, void* buffer, std::size_t size)
{
    const ssize_t got = ::read(fd, buffer, size);
    return got < 0 ? -errno : got;
}

long write(int fd, const void* buffer, std::size_t size)
{
    const ssize_t written = ::write(fd, buffer, size);
    // A short write is returned as its count, leaving the remainder to the caller.
    return written < 0 ? -errno : written;
}

std::int64_t seek(int fd, std::int64_t offset, int whence)
{
    const off_t position = ::lseek(fd, offset, whence);
    return position < 0 ? -errno : position;
}

} // namespace system_call

#endif

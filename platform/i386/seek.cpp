/*
 * Seeks by a 64-bit offset handed to the kernel as two 32-bit halves.
 */
#include "linux_system_call.hpp"
#include "platform.hpp"

#include <asm/unistd_32.h>

std::int64_t seek64(int fd, std::int64_t offset, int whence)
{
    // _llseek(fd, offset_high, offset_low, &result, whence)
    std::int64_t position = 0;
    // An offset of -1 gives 0xffffffff in both halves.
    const auto high = static_cast<long>(static_cast<std::uint64_t>(offset) >> 32);
    const auto low = static_cast<long>(static_cast<std::uint32_t>(offset));
    const long result = linux_system_call(__NR__llseek, fd, high, low,
                                          reinterpret_cast<long>(&position), whence);
    // On success result is just 0; the kernel stored the new offset in position.
    return result < 0 ? result : position;
}

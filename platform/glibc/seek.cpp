/*
 * Seeks with 64-bit offsets, folding errno into the result.
 */
#include "platform.hpp"

#include <cerrno>
#include <unistd.h>

std::int64_t seek64(int fd, std::int64_t offset, int whence)
{
    const off64_t position = lseek64(fd, offset, whence);
    // On a pipe, ESPIPE (29) returns as -29.
    return position < 0 ? -errno : position;
}

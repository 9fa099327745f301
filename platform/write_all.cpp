/*
 * Pushes a whole buffer out to a descriptor, carrying on after short, interrupted and would-block
 * writes.
 */
#include "platform.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

int write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        // A zero return sets no errno, so a fixed error ends the loop.
        if (written == 0)
            return EIO;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            pollfd writable{fd, POLLOUT, 0};
            // Any other poll failure falls through with its own errno.
            if (poll(&writable, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        return errno;
    }
    return 0;
}

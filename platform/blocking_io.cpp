#include "platform.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

int wait_until_ready(int fd, short events)
{
    pollfd ready{fd, events, 0};
    const int count = poll(&ready, 1, -1);
    if (count < 0)
        return errno == EINTR ? 0 : -1;
    return ready.revents;
}

int write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written == 0)
            return EIO;
        if (errno == EINTR)
            continue;
        // An error or hang-up that poll reports is left to the next write
        // to tell.
        if (errno == EAGAIN && wait_until_ready(fd, POLLOUT) >= 0)
            continue;
        return errno;
    }
    return 0;
}

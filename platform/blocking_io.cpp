#include "platform.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

int wait_until_ready(int fd, short events)
{
    pollfd ready{fd, events, 0};
    const int count = poll(&ready, 1, -1);
    // poll fails only for want of kernel memory, or with EINTR after a
    // signal handler ran, and the programs install none: no test can make
    // either.
    // GCOVR_EXCL_START
    if (count < 0)
        return errno == EINTR ? 0 : -1;
    // GCOVR_EXCL_STOP
    return ready.revents;
}

int write_all(int fd, const char* data, std::size_t size)
{
    // Whether the last wait ended with fd hung up or in error.
    bool hung_up = false;
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            hung_up = false;
            continue;
        }
        if (written == 0)
            return EIO;
        if (errno == EINTR)
            continue;
        // Non-blocking and full: poll waits, as a blocking write would, and
        // the write after it decides.  Where the stream hung up or failed
        // and still answers EAGAIN, waiting again would spin: that counts as
        // failing, as a write that takes nothing does.
        if (errno == EAGAIN) {
            if (hung_up)
                return EIO;
            const int ready = wait_until_ready(fd, POLLOUT);
            if (ready >= 0) { // GCOVR_EXCL_BR_LINE: poll's failure, as above
                hung_up = (ready & (POLLHUP | POLLERR)) != 0;
                continue;
            }
        }
        return errno;
    }
    return 0;
}

#include "platform.hpp"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>

namespace {

// Does nothing: installed, it makes a stop interrupt the wait it comes in,
// as a stop interrupts a blocking read.
void on_continue(int) {}

} // namespace

int wait_for_input(int fd, int timeout_ms)
{
    // A stop interrupts a blocking read, which then starts again with the
    // whole of its time; poll, which the kernel restarts after a stop with
    // its first deadline, is made to end with EINTR by the SIGCONT that
    // continues the process, for as long as it waits.  poll fails otherwise
    // for want of kernel memory, or with EINTR after another handler ran.
    // sigaction cannot fail on a valid signal and action.
    struct sigaction continued{}, before{};
    continued.sa_handler = on_continue;
    sigaction(SIGCONT, &continued, &before);
    pollfd ready{fd, POLLIN | POLLRDHUP, 0};
    const int count = poll(&ready, 1, timeout_ms);
    const int error = errno;
    sigaction(SIGCONT, &before, nullptr);
    if (count < 0) {
        errno = error;
        return -1;
    }
    return ready.revents;
}

int terminal_read_timeout_ms(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) < 0 || (settings.c_lflag & ICANON) || settings.c_cc[VMIN] != 0)
        return -1;
    return settings.c_cc[VTIME] * 100;
}

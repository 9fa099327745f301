#include "linux_system_call.hpp"
#include "platform.hpp"

#include <asm/unistd_32.h>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// How long a wait lasts at most before the read or write is tried again.
// A write that the kernel would fail at once can come with no event at
// all (a stream socket whose peer stopped reading), and poll cannot wait
// at all on a stream that reports an event the call does not decide on (a
// socket's error queue, a pseudo-terminal's other side closed for now):
// ten tries a second cost some microseconds of processor time each.
constexpr int retry_interval_ms = 100;

} // namespace

int wait_until_ready(int fd, short events, int timeout_ms)
{
    pollfd ready{fd, events, 0};
    const int count = poll(&ready, 1, timeout_ms);
    // poll fails for want of kernel memory, or with EINTR after a signal
    // handler ran.
    if (count < 0)
        return errno == EINTR ? 0 : -1;
    return ready.revents;
}

void pause_before_retrying()
{
    poll(nullptr, 0, retry_interval_ms);
}

int take_socket_error(int fd)
{
    // getsockopt through socketcall, which every i386 kernel has, and
    // which binds no glibc symbol.
    constexpr long sys_getsockopt = 15, sol_socket = 1, so_error = 4;
    int error = 0;
    unsigned length = sizeof error;
    const long arguments[] = {fd, sol_socket, so_error, reinterpret_cast<long>(&error),
                              reinterpret_cast<long>(&length)};
    if (linux_system_call(__NR_socketcall, sys_getsockopt, reinterpret_cast<long>(arguments)) < 0)
        return -1;
    return error;
}

bool is_pseudo_terminal_master(int fd)
{
    // TIOCGPTN, the pseudo-terminal's number, answers only on a master.
    constexpr long tiocgptn = 0x80045430;
    unsigned number = 0;
    return linux_system_call(__NR_ioctl, fd, tiocgptn, reinterpret_cast<long>(&number)) == 0;
}

namespace {

// The kernel's struct termios, as TCGETS fills it on i386.
struct KernelTermios {
    unsigned input, output, control, local;
    unsigned char line;
    unsigned char control_characters[19];
};
constexpr long tcgets = 0x5401;

} // namespace

int terminal_read_timeout_ms(int fd)
{
    KernelTermios settings{};
    constexpr unsigned icanon = 0x2;
    constexpr int vtime = 5, vmin = 6;
    if (linux_system_call(__NR_ioctl, fd, tcgets, reinterpret_cast<long>(&settings)) < 0 ||
        (settings.local & icanon) || settings.control_characters[vmin] != 0)
        return -1;
    return settings.control_characters[vtime] * 100;
}

namespace {

// A write that goes on after a wait, as the blocking write that waited in
// the kernel would: on a socket, one that the peer shut down for reading
// meanwhile fails with EPIPE but raises no SIGPIPE, which only a write that
// found it so at once does; send with MSG_NOSIGNAL says the same.  On
// anything else, write(2), as the kernel raises SIGPIPE there for a writer
// that waited too (a pipe whose reader went away).
ssize_t write_after_wait(int fd, const char* data, std::size_t size)
{
    constexpr long sys_send = 9, msg_nosignal = 0x4000, enotsock = 88;
    const long arguments[] = {fd, reinterpret_cast<long>(data), static_cast<long>(size), msg_nosignal};
    const long sent = linux_system_call(__NR_socketcall, sys_send, reinterpret_cast<long>(arguments));
    if (sent == -enotsock)
        return write(fd, data, size);
    if (sent < 0) {
        errno = static_cast<int>(-sent);
        return -1;
    }
    return sent;
}

} // namespace

int write_all(int fd, const char* data, std::size_t size)
{
    // Whether the last wait ended with fd hung up or in error, and whether
    // there was one.
    bool hung_up = false;
    bool waited = false;
    while (size > 0) {
        const ssize_t written = waited ? write_after_wait(fd, data, size) : write(fd, data, size);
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
        if (errno != EAGAIN)
            return errno;
        // Non-blocking and full: poll waits, as a blocking write would, and
        // the write after it decides.
        if (hung_up) {
            // A pseudo-terminal's master whose other side is closed takes
            // bytes again once it is opened again, as a blocking write
            // waits for; any other stream that hung up or failed and still
            // answers EAGAIN would only be spun on: that counts as failing,
            // as a write that takes nothing does.
            // No test has yet made a master that is full report its slave's
            // close while it stays full, so none takes this.
            if (!is_pseudo_terminal_master(fd)) // GCOVR_EXCL_BR_LINE
                return EIO;
            pause_before_retrying(); // GCOVR_EXCL_LINE
            continue;                // GCOVR_EXCL_LINE
        }
        waited = true;
        const int ready = wait_until_ready(fd, POLLOUT, retry_interval_ms);
        if (ready < 0)
            return errno;
        if (ready & POLLERR) {
            // A socket's pending error is what a blocking write would have
            // been woken with (ECONNRESET from a peer gone with bytes
            // unread).  None pending: the error queue's entries (time
            // stamps, ICMP reports), which no write takes notice of.
            const int error = take_socket_error(fd);
            if (error > 0)
                return error;
            if (error == 0) {
                pause_before_retrying();
                continue;
            }
        }
        hung_up = (ready & (POLLHUP | POLLERR)) != 0;
    }
    return 0;
}

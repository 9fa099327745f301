#include "platform.hpp"
#include "write_fully.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// write_fully's calls, through glibc.
struct GlibcCalls {
    static long result(long value) { return value < 0 ? -errno : value; }
    static long write(int fd, const char* data, std::size_t size) { return result(::write(fd, data, size)); }
    static long send_without_sigpipe(int fd, const char* data, std::size_t size)
    {
        return result(::send(fd, data, size, MSG_NOSIGNAL));
    }
    static int poll_for_room(int fd, int timeout_ms)
    {
        pollfd ready{fd, POLLOUT, 0};
        const int count = ::poll(&ready, 1, timeout_ms);
        return count < 0 ? -errno : ready.revents;
    }
    static long socket_family(int fd)
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0 ? -errno : address.ss_family;
    }
    static long socket_error(int fd) { return take_socket_error(fd); }
    static bool is_pseudo_terminal_master(int fd) { return ::is_pseudo_terminal_master(fd); }
    static void pause() { pause_before_retrying(); }
};

} // namespace

void pause_before_retrying()
{
    poll(nullptr, 0, retry_interval_ms);
}

int take_socket_error(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    // Asked of a socket only: write_fully asks it of unix sockets, and the
    // input after an error on a read that answered EAGAIN, which no stream
    // but a socket gives; no test can take the failure.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) // GCOVR_EXCL_BR_LINE
        return -1;                                                 // GCOVR_EXCL_LINE
    return error;
}

bool is_pseudo_terminal_master(int fd)
{
    // TIOCGPTN, the pseudo-terminal's number, answers only on a master.
    unsigned number = 0;
    return ioctl(fd, TIOCGPTN, &number) == 0;
}

int write_all(int fd, const char* data, std::size_t size)
{
    return write_fully<GlibcCalls>(fd, data, size);
}

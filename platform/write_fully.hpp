#pragma once

// For platform's own files only.
//
// The whole of a buffer written to fd as a blocking write(2) writes it,
// whatever fd's O_NONBLOCK, written once for write_all and for the stack
// guard's failure handler.  Calls is a type whose static functions make the
// calls, each returning what the kernel returns (a count or a value, or the
// negated error): write_all's go through glibc; the handler's go to the
// kernel directly, inlined, as it runs on a corrupt stack (no PLT, no
// errno):
//   write(fd, data, size)
//   send_without_sigpipe(fd, data, size)   send(2) with MSG_NOSIGNAL
//   poll_for_room(fd, timeout_ms)          poll(2)'s revents for POLLOUT, 0 when the time ran out
//   socket_family(fd)                      the socket's address family, -ENOTSOCK for none
//   socket_error(fd)                       the pending error, taken as a failed call takes it
//   is_pseudo_terminal_master(fd)          true or false
//   pause()                                a tenth of a second, retry_interval_ms

#include <cerrno>
#include <cstddef>
#include <poll.h>
#include <sys/socket.h>

// How long a wait lasts at most before the write is tried again.  A write
// that the kernel would fail at once can come with no event at all (a unix
// socket whose peer shut down reading), and poll cannot wait at all on a
// stream that reports an event the write does not decide on (a socket's
// error queue, a pseudo-terminal's other side closed for now): ten tries a
// second cost some microseconds of processor time each.
constexpr int retry_interval_ms = 100;

// 0, or the error of the write that failed, or the one a blocking write
// would have been woken with; a write that takes nothing, or one that
// answers EAGAIN again once poll has said fd hung up (but on a
// pseudo-terminal's master, whose other side can come back), counts as
// failing with EIO.
template <typename Calls>
[[gnu::always_inline, gnu::no_stack_protector]] inline int write_fully(int fd, const char* data, std::size_t size)
{
    // Whether the last wait ended with fd hung up, whether it reported an
    // error, and whether there has been one; fd's address family, known
    // after the first wait.
    bool hung_up = false, error_reported = false, waited = false;
    long family = -ENOTSOCK;
    while (size > 0) {
        // After a wait, as the write that waited in the kernel would end:
        // on a unix socket whose peer shut down reading meanwhile it fails
        // with EPIPE but raises no SIGPIPE, which only a write that found it
        // so at once does; anywhere else (TCP, a pipe) the kernel raises
        // SIGPIPE for a writer that waited too.
        const long written = waited && family == AF_UNIX ? Calls::send_without_sigpipe(fd, data, size)
                                                         : Calls::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            hung_up = error_reported = false;
            continue;
        }
        if (written == 0)
            return EIO;
        if (written == -EINTR)
            continue;
        if (written != -EAGAIN)
            return static_cast<int>(-written);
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
            if (!Calls::is_pseudo_terminal_master(fd)) // GCOVR_EXCL_BR_LINE
                return EIO;
            Calls::pause(); // GCOVR_EXCL_LINE
            continue;       // GCOVR_EXCL_LINE
        }
        // An error reported, and the write still answering EAGAIN: the
        // socket's error queue (time stamps, ICMP reports), which no write
        // takes notice of, and which poll reports at once for as long as it
        // holds entries.
        if (error_reported)
            Calls::pause();
        if (!waited) {
            waited = true;
            family = Calls::socket_family(fd);
        }
        const int ready = Calls::poll_for_room(fd, retry_interval_ms);
        if (ready == -EINTR)
            continue;
        if (ready < 0)
            return -ready;
        error_reported = (ready & POLLERR) != 0;
        if (error_reported && family == AF_UNIX) {
            // A unix socket's pending error is what a blocking write would
            // have been woken with (ECONNRESET from a peer gone with bytes
            // unread), where a write now would find the peer gone and fail
            // with EPIPE.  On other sockets the next write gives the
            // pending error itself, as the blocking one is woken with it.
            // A unix socket has no error queue, so poll reports an error
            // only with one pending, which another holder alone could take
            // first: no test can time that.
            const int error = static_cast<int>(Calls::socket_error(fd));
            if (error > 0) // GCOVR_EXCL_BR_LINE
                return error;
        }
        // A hang-up, or an error on a stream that is no socket.
        hung_up = (ready & (family == -ENOTSOCK ? POLLHUP | POLLERR : POLLHUP)) != 0;
    }
    return 0;
}

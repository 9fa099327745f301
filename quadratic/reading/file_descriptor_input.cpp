#include "file_descriptor_input.hpp"

#include "platform.hpp"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

bool FileDescriptorInput::refill()
{
    // A terminal's end of input is not for good: once seen, it stays.
    if (ended_)
        return false;
    tied_.flush();
    // What the last wait ended with: poll's revents.
    int last_wait = 0;
    for (;;) {
        const ssize_t got = read(fd_, buffer_, sizeof buffer_);
        if (got > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A non-blocking input with nothing to read: poll waits, as a
        // blocking read would, and the read after it decides, whatever poll
        // said.  Everything a blocking read gives (bytes still queued on a
        // reset connection, then its error; 0 from a terminal hung up by
        // vhangup; EIO from a pty whose master was closed) comes from that
        // read.  Where it answers EAGAIN again:
        if (got < 0 && errno == EAGAIN) {
            // - after a hang-up, as a datagram or seqpacket socket shut down
            //   for reading does, where a blocking read returns 0: the end
            //   of input;
            if (last_wait & (POLLHUP | POLLRDHUP)) {
                ended_ = true;
                return false;
            }
            // - after an error: a socket's pending one is the blocking
            //   read's; with none pending, the error queue's entries (time
            //   stamps, ICMP reports), which no read takes notice of and
            //   which poll reports at once for as long as they are there,
            //   so the read is tried again after a pause; any other stream
            //   in error has ended.
            if (last_wait & POLLERR) {
                const int error = take_socket_error(fd_);
                if (error == 0) { // GCOVR_EXCL_BR_LINE: the other way, below
                    pause_before_retrying();
                    last_wait = 0;
                    continue;
                }
                // A read reports a socket's pending error itself, so only
                // one that came between the read and here, or a stream that
                // is no socket, gets this far: no test can time the one or
                // knows of the other.
                // GCOVR_EXCL_START
                if (error > 0) {
                    errno = error;
                    failed_ = true;
                } else {
                    ended_ = true;
                }
                return false;
                // GCOVR_EXCL_STOP
            }
            // A terminal in non-canonical mode with VMIN 0: a blocking read
            // gives 0 once VTIME has passed with nothing typed.
            const int timeout_ms = terminal_read_timeout_ms(fd_);
            last_wait = wait_for_input(fd_, timeout_ms);
            // Interrupted, by a stop among others: the read is made again,
            // and the wait after it is a whole one.
            if (last_wait < 0 && errno == EINTR) {
                last_wait = 0;
                continue;
            }
            // poll failed, for want of kernel memory: as a read that fails.
            if (last_wait < 0) {
                failed_ = true;
                return false;
            }
            // The time ran out: as a blocking read that returns 0.
            if (last_wait == 0) {
                ended_ = true;
                return false;
            }
            continue;
        }
        (got == 0 ? ended_ : failed_) = true;
        return false;
    }
}

void FileDescriptorInput::give_back_unread()
{
    if (begin_ == end_)
        return;
    const auto unread = static_cast<std::int64_t>(end_ - begin_);
    if (seek64(fd_, -unread, SEEK_CUR) >= 0)
        begin_ = end_;
}

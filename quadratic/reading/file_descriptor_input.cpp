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
    // Whether the last wait ended with the input hung up or in error.
    bool hung_up = false;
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
        // said.  A datagram or seqpacket socket shut down for reading keeps
        // answering EAGAIN although poll reports it hung up, where a blocking
        // read returns 0: a hang-up followed by EAGAIN is the end of input.
        // Everything else a blocking read gives (bytes still queued on a
        // reset connection, 0 from a terminal hung up by vhangup, EIO from a
        // pty whose master was closed) comes from that read.
        if (got < 0 && errno == EAGAIN) {
            if (hung_up) {
                ended_ = true;
                return false;
            }
            const int ready = wait_until_ready(fd_, POLLIN | POLLRDHUP);
            // poll fails only for want of kernel memory, which no test can make.
            if (ready >= 0) { // GCOVR_EXCL_BR_LINE
                hung_up = (ready & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
                continue;
            }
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

#include "file_descriptor_input.hpp"

#include "platform.hpp"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

bool FileDescriptorInput::refill()
{
    if (ended_ || failed_)
        return false;
    if (tied_)
        tied_->flush();
    for (;;) {
        const ssize_t got = read(fd_, buffer_, sizeof buffer_);
        if (got > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A terminal hung up while a blocking read waited fails that read
        // with EIO; a non-blocking one reports POLLERR here instead, and its
        // next read would return 0, as if the input had ended.
        if (got < 0 && errno == EAGAIN) {
            const int ready = wait_until_ready(fd_, POLLIN);
            if (ready >= 0 && (ready & POLLERR) == 0)
                continue;
            failed_ = true;
            return false;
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

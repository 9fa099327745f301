/*
 * Refills an input buffer from its descriptor and can seek back over what was read ahead.
 */
#include "input_source.hpp"

#include "system_calls.hpp"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

bool FileDescriptorInput::refill()
{
    // End and failure both stick: no further read is tried.
    if (ended_ || failed_)
        return false;
    for (;;) {
        if (before_read_)
            before_read_(context_);
        const long got = system_call::read(fd_, buffer_, sizeof buffer_);
        if (got > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        // The error comes negated in the result; a retry runs the hook again.
        if (got == -EINTR)
            continue;
        (got == 0 ? ended_ : failed_) = true;
        return false;
    }
}

void FileDescriptorInput::give_back_unread()
{
    if (begin_ == end_)
        return;
    // The offset may lie beyond 2^31 - 1: the 64-bit seek.
    const auto unread = static_cast<std::int64_t>(end_ - begin_);
    // If the seek fails, the buffered bytes can still be taken.
    if (system_call::seek(fd_, -unread, SEEK_CUR) >= 0)
        begin_ = end_;
}

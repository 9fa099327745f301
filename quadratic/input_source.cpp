#include "input_source.hpp"

#include <cerrno>
#include <unistd.h>

bool FileDescriptorInput::refill()
{
    if (ended_ || failed_)
        return false;
    for (;;) {
        const ssize_t got = read(fd_, buffer_, sizeof buffer_);
        if (got > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        (got == 0 ? ended_ : failed_) = true;
        return false;
    }
}

#include "input_source.hpp"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

#if defined(__i386__)
// The file's offset may lie beyond 2^31 - 1, past what i386's lseek (32-bit
// off_t) can report.  The 64-bit one is lseek64, which glibc added in 2.1;
// llseek is the same function at GLIBC_2.0.
extern "C" std::int64_t llseek_2_0(int fd, std::int64_t offset, int whence);
__asm__(".symver llseek_2_0, llseek@GLIBC_2.0");
#endif

namespace {

std::int64_t seek_64(int fd, std::int64_t offset, int whence)
{
#if defined(__i386__)
    return llseek_2_0(fd, offset, whence);
#else
    return lseek(fd, offset, whence);
#endif
}

} // namespace

bool FileDescriptorInput::refill()
{
    if (ended_ || failed_)
        return false;
    for (;;) {
        if (before_read_)
            before_read_(context_);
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

void FileDescriptorInput::give_back_unread()
{
    if (begin_ == end_)
        return;
    const auto unread = static_cast<std::int64_t>(end_ - begin_);
    if (seek_64(fd_, -unread, SEEK_CUR) >= 0)
        begin_ = end_;
}

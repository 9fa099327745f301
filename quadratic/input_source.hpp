#pragma once

#include "white_space.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Where the coefficient reader takes its characters from.  Each source hands
// out one byte at a time (or -1 at the end of input), can take back the byte
// it handed out last, and tells whether reading failed.

// A file descriptor read through read(2) with a buffer of its own.  The
// program reads standard input this way instead of through stdio, which
// keeps getc, ungetc, ferror and stdin out of its imports and its start-up.
class FileDescriptorInput {
public:
    // before_read(context), if given, is called each time just before a
    // read(2), which may wait: a dialogue flushes its prompt there.
    using Hook = void (*)(void* context);

    explicit FileDescriptorInput(int fd, Hook before_read = nullptr, void* context = nullptr)
        : fd_(fd), before_read_(before_read), context_(context)
    {
    }

    int next()
    {
        if (begin_ == end_ && !refill())
            return -1;
        return buffer_[begin_++];
    }

    // The next byte that is not white space (or -1 at the end of input),
    // passing over the white space before it.  The scan runs over the
    // buffer with a position of its own, where next() would keep its
    // position in the object for every byte, and takes runs of blanks, the
    // usual padding, eight at a time.
    int next_after_white_space()
    {
        for (;;) {
            const unsigned char* position = buffer_ + begin_;
            const unsigned char* const end = buffer_ + end_;
            constexpr std::uint64_t eight_blanks = 0x2020202020202020u;
            while (end - position >= 8 && load_eight(position) == eight_blanks)
                position += 8;
            while (position != end && is_space(*position))
                ++position;
            begin_ = static_cast<std::size_t>(position - buffer_);
            if (position != end) {
                ++begin_;
                return *position;
            }
            if (!refill())
                return -1;
        }
    }

    void put_back() { --begin_; }

    bool failed() const { return failed_; }

    // Moves the file's offset back over the bytes read ahead but not taken,
    // so that the next reader of a seekable file starts at the first byte
    // not taken.  A pipe or a terminal cannot take bytes back: then nothing
    // changes.
    void give_back_unread();

private:
    bool refill();

    static std::uint64_t load_eight(const unsigned char* bytes)
    {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }

    int fd_;
    Hook before_read_;
    void* context_;
    bool failed_ = false;
    bool ended_ = false;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    unsigned char buffer_[4096];
};

// Bytes in memory, for tests and fuzzing.
class MemoryInput {
public:
    MemoryInput(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size)
    {
    }

    int next() { return position_ < size_ ? data_[position_++] : -1; }

    int next_after_white_space()
    {
        while (position_ < size_ && is_space(data_[position_]))
            ++position_;
        return next();
    }

    void put_back() { --position_; }
    bool failed() const { return false; }
    std::size_t position() const { return position_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

#pragma once

#include "white_space.hpp"

#include "output.hpp"

#include <cstddef>

// Where the coefficient reader takes its characters from: a file
// descriptor read through read(2) with a buffer of its own, rather than
// stdio, which keeps getc, ungetc, ferror and stdin out of the program.  It
// hands out one byte at a time (or -1 at the end of input), can take back
// the byte it handed out last, and tells whether reading failed.
class FileDescriptorInput {
public:
    // tied is flushed before each read(2) that may wait, as a dialogue's
    // prompt must be out before the answer is waited for.  That
    // is only when every byte read so far has been taken, so the file's
    // offset then equals the bytes taken: even a write there that kills the
    // process (SIGPIPE, SIGXFSZ) leaves a seekable input given back.  main
    // flushes at other times only after give_back_unread.
    FileDescriptorInput(int fd, Output& tied) : fd_(fd), tied_(tied) {}

    int next()
    {
        if (begin_ == end_ && !refill())
            return -1;
        return buffer_[begin_++];
    }

    // The next byte that is not white space (or -1 at the end of input),
    // passing over the white space before it.
    int next_after_white_space()
    {
        int c = next();
        while (c >= 0 && is_space(c))
            c = next();
        return c;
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

    int fd_;
    Output& tied_;
    bool failed_ = false;
    bool ended_ = false;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    unsigned char buffer_[4096];
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

// Writes the whole of data to fd with write(2), again after a short write or
// an interrupted one.  0, or the error of the write that failed; a write
// that takes nothing counts as failing with EIO.
int write_all(int fd, const char* data, std::size_t size);

// A line on standard error: "quadratic: " and the parts, one write(2) for
// the whole line.  Nothing but write(2) and a buffer on the stack, so the
// line gets through to any standard error that takes a write, seekable or
// not, whatever state anything else is in.
void report(std::initializer_list<std::string_view> parts);

// Standard output, gathered in a buffer of its own and handed to write(2)
// only where the bytes must be out (flush): before each read, before a
// message on standard error, before the pause.  What stdio would do with a
// full buffer, without its set-up, its allocation and its imports.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}

    void append(std::string_view bytes);
    void append_decimal(std::int32_t value);

    // Writes what is gathered.  A failed write drops the bytes; the first
    // failure's error is kept.
    void flush();

    // Whether every byte so far got out, and the error of the first write
    // that failed.
    bool ok() const { return ok_; }
    int error() const { return error_; }

private:
    int fd_;
    bool ok_ = true;
    int error_ = 0;
    std::size_t size_ = 0;
    char buffer_[512];
};

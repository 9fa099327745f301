#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

// A line on standard error: "quadratic: " and the parts, one write(2) for
// the whole line.  Nothing but write(2) and a buffer on the stack, so the
// line gets through to any standard error that takes a write, seekable or
// not.  Once a line has failed, nothing more is written there.
void report(std::initializer_list<std::string_view> parts);

// Standard output, gathered in a buffer of its own and handed to write(2)
// only where the bytes must be out (flush): before each read, before a
// message on standard error, before the pause, and when the buffer is full.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}

    void append(std::string_view bytes);
    void append_decimal(std::int32_t value);

    // Writes what is gathered.  Once a write has failed, the bytes are
    // dropped and nothing more is written to fd; the first error is kept.
    void flush();

    // Whether every byte so far got out, and the error of the write that
    // failed.
    bool ok() const { return error_ == 0; }
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
    std::size_t size_ = 0;
    char buffer_[512];
};

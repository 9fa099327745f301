#pragma once

// What the programs call of the platform piece they link by name (the
// start-up through glibc 2.0's __libc_start_main and the stack protector's
// guard and handler live there too, and are called by no one by name).

#include <cstddef>
#include <cstdint>

// Writes the whole of data to fd with write(2): again after a short write (a
// nearly full file system, a file size limit) or an interrupted one, and
// after waiting for room where fd is non-blocking and full, so that the
// bytes are those of a blocking write.  0, or the error of the write that
// failed, or the socket error a blocking write would have been woken with;
// a write that takes nothing, or one that answers EAGAIN again once poll has
// said fd hung up (but on a pseudo-terminal's master, whose other side can
// come back), counts as failing with EIO.
int write_all(int fd, const char* data, std::size_t size);

// For a read or write on fd that failed with EAGAIN (a descriptor left
// non-blocking by whoever shares it): waits as the blocking call would,
// until fd is ready for events (POLLIN or POLLOUT), hung up or in error, or
// for timeout_ms (-1: no limit).  poll's revents, 0 if the time ran out or
// a signal came first, or -1 if poll failed.
int wait_until_ready(int fd, short events, int timeout_ms);

// Sleeps a tenth of a second: where poll cannot wait, because fd keeps
// reporting an event that the call does not decide on.
void pause_before_retrying();

// The socket's pending error, which this clears as a failed call would (0
// for none), or -1 where fd is no socket.
int take_socket_error(int fd);

// Whether fd is the master of a pseudo-terminal.
bool is_pseudo_terminal_master(int fd);

// How long a blocking read on fd would wait for a first byte before it
// returns 0, in ms: VTIME, on a terminal in non-canonical mode with VMIN 0;
// -1 where it would wait for as long as it takes.
int terminal_read_timeout_ms(int fd);

// The new offset of fd, or the negated error: the kernel's _llseek, made
// directly, because glibc's 64-bit lseek64 binds GLIBC_2.1 and the 32-bit
// lseek fails past 2 GiB.
std::int64_t seek64(int fd, std::int64_t offset, int whence);

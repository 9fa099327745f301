#pragma once

// What the programs call of the platform piece they link by name (the
// start-up through glibc 2.0's __libc_start_main and the stack protector's
// guard and handler live there too, and are called by no one by name).

#include <cstddef>
#include <cstdint>

// Writes the whole of data to fd with write(2): again after a short write (a
// nearly full file system, a file size limit) or an interrupted one, and
// after waiting for room where fd is non-blocking and full, so that the
// bytes, the status and the signals are those of a blocking write
// (write_fully.hpp, which says what comes back).
int write_all(int fd, const char* data, std::size_t size);

// For a read on fd that answered EAGAIN (a descriptor left non-blocking by
// whoever shares it): waits as the blocking read would, until fd is
// readable, hung up or in error (POLLIN, POLLRDHUP), or for timeout_ms (-1:
// no limit; a terminal's VTIME).  poll's revents, 0 if the time ran out,
// or -1 with errno: EINTR after a signal handler ran, and where a stop came
// meanwhile, as a stop interrupts a blocking read, which then waits the
// whole of its time again.
int wait_for_input(int fd, int timeout_ms);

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

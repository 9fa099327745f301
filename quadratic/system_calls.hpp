#pragma once

// read, write and the 64-bit lseek as the kernel's own calls, which return
// the count or the negated error rather than -1 and errno.  On i386 they are
// made directly with int $0x80, the entry every x86 Linux kernel has: the
// program then imports neither the three functions nor __errno_location,
// four of the symbol lookups its start-up would otherwise make, which are
// most of what it costs beyond an empty main.  Elsewhere (the tests' native
// builds) they are glibc's functions.

#include <cstddef>
#include <cstdint>

namespace system_call {

long read(int fd, void* buffer, std::size_t size);
long write(int fd, const void* buffer, std::size_t size);
// The new offset, or the negated error.
std::int64_t seek(int fd, std::int64_t offset, int whence);

} // namespace system_call

#pragma once

// What the programs use of the platform piece they all link (the start-up
// through glibc 2.0's __libc_start_main and the stack protector's guard and
// handler live there too, and are called by no one by name).

#include <cstddef>
#include <cstdint>

// Writes the whole of data to fd with write(2): again after a short write (a
// nearly full file system, a file size limit) or an interrupted one, and
// after waiting for room where fd is non-blocking and full, so that the
// bytes are those of a blocking write.  0, or the error of the write that
// failed; a write that takes nothing counts as failing with EIO.
int write_all(int fd, const char* data, std::size_t size);

// The new offset of fd, or the negated error: the kernel's _llseek, made
// directly, because glibc's 64-bit lseek64 binds GLIBC_2.1 and the 32-bit
// lseek fails past 2 GiB.
std::int64_t seek64(int fd, std::int64_t offset, int whence);

#if defined(__i386__)

// A Linux system call on i386, made with int $0x80, the entry every x86
// Linux kernel has: the count or value it returns, or the negated error.
// Inlined and unprotected, so that the stack protector's failure handler can
// use it on a corrupt stack.
[[gnu::always_inline, gnu::no_stack_protector]] inline long linux_system_call(
    long number, long first = 0, long second = 0, long third = 0, long fourth = 0, long fifth = 0)
{
    long result;
    __asm__ volatile("int $0x80"
                     : "=a"(result)
                     : "0"(number), "b"(first), "c"(second), "d"(third), "S"(fourth), "D"(fifth)
                     : "memory");
    return result;
}

#endif

#pragma once

// For platform's own files only.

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

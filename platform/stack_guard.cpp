// The stack protector's guard and its failure handler, of the program's own.
//
// The programs are built with -fstack-protector-strong and
// -mstack-protector-guard=global: each function with a local array or an
// address-taken local keeps a copy of __stack_chk_guard below its return
// address and checks it before returning.  The guard is ours, not the one
// glibc keeps in the thread control block at %gs:0x14: that one is there
// only in glibc's NPTL layout (2.3.2 and later), so a program that read it
// could not run on every i386 glibc, while a guard of the program's own
// depends on no glibc layout at all.  The start-up piece
// (glibc_2_0_baseline.cpp) sets it from the kernel's AT_RANDOM bytes before
// anything else of the program runs; until then, and in the tests' own
// tools that are not started through that piece, it is a fixed value.
//
// A failed check calls __stack_chk_fail_local, which i386 position-
// independent code calls where other code calls glibc's __stack_chk_fail
// (GLIBC_2.4).  It is defined here, hidden, so the protection imports
// nothing.  The stack is corrupt when it runs, so it trusts nothing the
// program has: no stdio, no allocation, no errno, no PLT; the kernel's own
// calls, made directly, write the message and end the process by SIGABRT,
// as glibc's does.

#include "linux_system_call.hpp"

#include <cstdint>

extern "C" {

__attribute__((visibility("hidden"))) std::uintptr_t __stack_chk_guard = 0xff0a0000u;

// Sets the guard from the 16 random bytes the kernel passes every process
// (AT_RANDOM in the auxiliary vector after envp, Linux 2.6.29 and later).
// The lowest byte stays 0, as glibc makes it: a string copy that runs over a
// buffer stops there and cannot write or read the rest.
__attribute__((visibility("hidden"), no_stack_protector)) void set_stack_guard(char** envp)
{
    char** entry = envp;
    while (*entry)
        ++entry;
    constexpr std::uintptr_t at_null = 0, at_random = 25;
    for (auto* aux = reinterpret_cast<std::uintptr_t*>(entry + 1); aux[0] != at_null; aux += 2) {
        if (aux[0] == at_random) {
            const auto* random = reinterpret_cast<const unsigned char*>(aux[1]);
            std::uintptr_t guard = 0;
            for (unsigned i = 0; i < sizeof guard; ++i)
                guard = guard << 8 | random[i];
            __stack_chk_guard = guard & ~std::uintptr_t{0xff};
            return;
        }
    }
}

#if defined(__i386__)

__attribute__((visibility("hidden"), noreturn, no_stack_protector)) void __stack_chk_fail_local()
{
    // i386 Linux system call numbers, and SIGABRT.
    constexpr long write = 4, getpid = 20, kill = 37, rt_sigaction = 174, rt_sigprocmask = 175,
                   exit_group = 252;
    constexpr long sigabrt = 6, sig_unblock = 1, sigset_size = 8;
    static const char message[] = "*** stack smashing detected ***: terminated\n";
    linux_system_call(write, 2, reinterpret_cast<long>(message), sizeof message - 1);
    // SIGABRT's default action, unblocked, whatever the program had made
    // of it; then the signal.
    static const std::uint32_t default_action[4] = {}; // SIG_DFL, no flags, no mask
    static const std::uint32_t abort_only[2] = {1u << (sigabrt - 1), 0};
    linux_system_call(rt_sigaction, sigabrt, reinterpret_cast<long>(default_action), 0, sigset_size);
    linux_system_call(rt_sigprocmask, sig_unblock, reinterpret_cast<long>(abort_only), 0, sigset_size);
    linux_system_call(kill, linux_system_call(getpid), sigabrt);
    for (;;)
        linux_system_call(exit_group, 127);
}

#endif

}

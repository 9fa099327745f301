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
// (glibc_2_0_baseline.cpp) sets it from the kernel's AT_RANDOM bytes, or
// where there are none from getrandom, before anything else of the program
// runs; until then, and in the sanitizer builds, which start without that
// piece, it is a fixed value.
//
// A failed check calls __stack_chk_fail_local, which i386 position-
// independent code calls where other code calls glibc's __stack_chk_fail
// (GLIBC_2.4).  It is defined here, hidden, so the protection imports
// nothing.  The stack is corrupt when it runs, so it trusts nothing the
// program has: no stdio, no allocation, no errno, no PLT; the kernel's own
// calls, made directly, write the message and end the process by SIGABRT,
// as glibc's does.

#include "linux_system_call.hpp"
#include "stack_guard.hpp"
#include "write_fully.hpp"

#include <asm/unistd_32.h>
#include <csignal>
#include <cstdint>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {

__attribute__((visibility("hidden"))) std::uintptr_t __stack_chk_guard = 0xff0a0000u;

namespace {

// Where the kernel's AT_RANDOM bytes cannot be had: the getrandom system
// call (Linux 3.17), which needs no glibc symbol, without waiting for the
// entropy pool; and on a kernel with neither, what differs between two
// runs, the time stamp counter and where the stack was put.  Every kernel
// the tests run on has AT_RANDOM, so no test's counts show this.
// GCOVR_EXCL_START
[[gnu::no_stack_protector]] std::uintptr_t fallback_guard()
{
    std::uintptr_t guard = 0;
    constexpr long grnd_nonblock = 1;
    if (linux_system_call(__NR_getrandom, reinterpret_cast<long>(&guard), sizeof guard, grnd_nonblock) ==
        static_cast<long>(sizeof guard))
        return guard;
    std::uint32_t low, high;
    __asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
    return low ^ (high << 16) ^ reinterpret_cast<std::uintptr_t>(&guard);
}
// GCOVR_EXCL_STOP

} // namespace

// The lowest byte stays 0, as glibc makes it: a string copy that runs over a
// buffer stops there and cannot write or read the rest.
//
// The auxiliary vector follows the NULL that ends the environment as the
// kernel laid it out, but a preloaded library's constructor may already
// have changed that array: unsetenv moves the entries after the one it
// removes down in place, leaving one more NULL at the end for each.  No
// auxiliary entry has type 0 but the last, so every NULL word before the
// first nonzero one still belongs to the environment.  (setenv, putenv and
// clearenv give the process a new array elsewhere and leave this one be.)
__attribute__((visibility("hidden"), no_stack_protector)) void set_stack_guard(char** envp)
{
    char** entry = envp;
    while (*entry)
        ++entry;
    while (!*entry)
        ++entry;
    constexpr std::uintptr_t at_null = 0, at_random = 25; // AT_RANDOM: Linux 2.6.29 and later
    // Every kernel the tests run on has AT_RANDOM, so the loop's end at
    // AT_NULL is a branch no test takes.
    for (auto* aux = reinterpret_cast<std::uintptr_t*>(entry); aux[0] != at_null; aux += 2) { // GCOVR_EXCL_BR_LINE
        if (aux[0] == at_random) {
            const auto* random = reinterpret_cast<const unsigned char*>(aux[1]);
            std::uintptr_t guard = 0;
            for (unsigned i = 0; i < sizeof guard; ++i)
                guard = guard << 8 | random[i];
            __stack_chk_guard = guard & ~std::uintptr_t{0xff};
            return;
        }
    }
    __stack_chk_guard = fallback_guard() & ~std::uintptr_t{0xff}; // GCOVR_EXCL_LINE: as fallback_guard
}

namespace {

// The i386 kernel's struct sigaction as rt_sigaction reads it, which is not
// glibc's: the handler, the flags, the restorer, then a 64-bit mask.
struct KernelSignalAction {
    std::uint32_t handler;
    std::uint32_t flags;
    std::uint32_t restorer;
    std::uint32_t mask[2];
};
static_assert(sizeof(KernelSignalAction) == 20);
constexpr long kernel_signal_set_size = sizeof KernelSignalAction::mask;

// The overrun handler's, below: it ends the process by a signal, before
// gcov can write what it counted, so no test's counts show it.
// GCOVR_EXCL_START
[[gnu::always_inline, gnu::no_stack_protector]] inline void set_signal_action(int signal,
                                                                           std::uint32_t handler)
{
    const KernelSignalAction action{handler, 0, 0, {0, 0}};
    linux_system_call(__NR_rt_sigaction, signal, reinterpret_cast<long>(&action), 0,
                      kernel_signal_set_size);
}

// write_fully's calls, made to the kernel directly and inlined.
struct KernelCalls {
    [[gnu::always_inline, gnu::no_stack_protector]] static long write(int fd, const char* data, std::size_t size)
    {
        return linux_system_call(__NR_write, fd, reinterpret_cast<long>(data), static_cast<long>(size));
    }
    // The socket calls through socketcall, which every i386 kernel has.
    [[gnu::always_inline, gnu::no_stack_protector]] static long socket_call(long call, const long* arguments)
    {
        return linux_system_call(__NR_socketcall, call, reinterpret_cast<long>(arguments));
    }
    [[gnu::always_inline, gnu::no_stack_protector]] static long send_without_sigpipe(int fd, const char* data,
                                                                                     std::size_t size)
    {
        constexpr long sys_send = 9;
        const long arguments[] = {fd, reinterpret_cast<long>(data), static_cast<long>(size), MSG_NOSIGNAL};
        return socket_call(sys_send, arguments);
    }
    [[gnu::always_inline, gnu::no_stack_protector]] static int poll_for_room(int fd, int timeout_ms)
    {
        struct KernelPollFd {
            int fd;
            short events;
            short revents;
        } ready{fd, POLLOUT, 0};
        const long count = linux_system_call(__NR_poll, reinterpret_cast<long>(&ready), 1, timeout_ms);
        return count < 0 ? static_cast<int>(count) : ready.revents;
    }
    [[gnu::always_inline, gnu::no_stack_protector]] static long socket_family(int fd)
    {
        constexpr long sys_getsockname = 6;
        unsigned short address[64] = {};
        int length = sizeof address;
        const long arguments[] = {fd, reinterpret_cast<long>(address), reinterpret_cast<long>(&length)};
        const long result = socket_call(sys_getsockname, arguments);
        return result < 0 ? result : address[0];
    }
    [[gnu::always_inline, gnu::no_stack_protector]] static long socket_error(int fd)
    {
        constexpr long sys_getsockopt = 15;
        int error = 0;
        int length = sizeof error;
        const long arguments[] = {fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<long>(&error),
                                  reinterpret_cast<long>(&length)};
        const long result = socket_call(sys_getsockopt, arguments);
        return result < 0 ? result : error;
    }
    [[gnu::always_inline, gnu::no_stack_protector]] static bool is_pseudo_terminal_master(int fd)
    {
        unsigned number = 0;
        return linux_system_call(__NR_ioctl, fd, TIOCGPTN, reinterpret_cast<long>(&number)) == 0;
    }
    [[gnu::always_inline, gnu::no_stack_protector]] static void pause()
    {
        linux_system_call(__NR_poll, 0, 0, retry_interval_ms);
    }
};

} // namespace

__attribute__((visibility("hidden"), noreturn, no_stack_protector)) void __stack_chk_fail_local()
{
    // While the message is written, SIGPIPE and SIGXFSZ are held off, so that
    // a standard error without a reader or at the file size limit fails the
    // write instead of ending the process before it can abort, and so is
    // SIGABRT, which the parent may have handed down blocked and pending;
    // every other signal keeps the mask the program started with, so that
    // SIGTERM or SIGINT still end a handler stuck on a full standard error.
    constexpr auto bit = [](int signal) { return 1u << (signal - 1); };
    static const std::uint32_t held_off[2] = {bit(SIGABRT) | bit(SIGPIPE) | bit(SIGXFSZ), 0};
    static const std::uint32_t abort_only[2] = {bit(SIGABRT), 0};
    linux_system_call(__NR_rt_sigprocmask, SIG_BLOCK, reinterpret_cast<long>(held_off), 0,
                      kernel_signal_set_size);
    static const char message[] = "*** stack smashing detected ***: terminated\n";
    write_fully<KernelCalls>(STDERR_FILENO, message, sizeof message - 1);
    // SIGABRT with its default action, whatever the program or its parent
    // made of it; a pending one ends the process as it is unblocked.
    constexpr std::uint32_t default_action = 0; // SIG_DFL
    set_signal_action(SIGABRT, default_action);
    linux_system_call(__NR_kill, linux_system_call(__NR_getpid), SIGABRT);
    linux_system_call(__NR_rt_sigprocmask, SIG_UNBLOCK, reinterpret_cast<long>(abort_only), 0,
                      kernel_signal_set_size);
    // Still here: SIGABRT cannot end the init process of a PID namespace.
    // The status a shell shows for a process ended by SIGABRT.
    constexpr int status_as_if_aborted = 128 + SIGABRT;
    for (;;)
        linux_system_call(__NR_exit_group, status_as_if_aborted);
}
// GCOVR_EXCL_STOP

}

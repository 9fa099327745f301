// count_instructions: runs a program and prints how many user-space
// instructions it executed, from the first one after exec to its exit,
// counted by single-stepping it with ptrace.  The processor's own count,
// with no emulator in between; slow (a system call or two per instruction),
// but the same for the same binary, input and environment on every run.
// Address space randomisation is off for the program, so that nothing
// depends on where things land.  Children the program starts (the shell of
// system()) run untraced and are not counted.
//   count_instructions PROGRAM [ARGUMENT...]
// Standard input, output and error are the program's; the count goes to
// standard error as "instructions: N".  The exit status is the program's.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: count_instructions PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("count_instructions: fork");
        return 2;
    }
    if (child == 0) {
        personality(ADDR_NO_RANDOMIZE);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(126);
        execv(argv[1], argv + 1);
        std::fprintf(stderr, "count_instructions: %s: %s\n", argv[1], std::strerror(errno));
        _exit(127);
    }

    // The first stop is the SIGTRAP of a successful exec.
    int status;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        std::fprintf(stderr, "count_instructions: %s did not start\n", argv[1]);
        return 2;
    }
    ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_EXITKILL));
    unsigned long long instructions = 0;
    int pending_signal = 0;
    for (;;) {
        if (ptrace(PTRACE_SINGLESTEP, child, nullptr, reinterpret_cast<void*>(static_cast<long>(pending_signal))) != 0) {
            std::perror("count_instructions: ptrace");
            return 2;
        }
        if (waitpid(child, &status, 0) != child) {
            std::perror("count_instructions: waitpid");
            return 2;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        // A single step ends in SIGTRAP; any other stop is a signal for the
        // program, handed on with the next step.
        pending_signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        if (pending_signal == 0)
            ++instructions;
    }
    std::fprintf(stderr, "instructions: %llu\n", instructions);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

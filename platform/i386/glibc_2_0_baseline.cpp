// Binds the start-up code to glibc's oldest symbol versions, so that a program
// built against today's glibc still runs on every i386 glibc system.
//
// The start files reference two symbols at versions newer than GLIBC_2.0:
//
//  - Scrt1.o calls __libc_start_main, which the linker binds to GLIBC_2.34.
//    We link with --wrap=__libc_start_main, so the call lands here, and
//    forward it to the GLIBC_2.0 version, named through .symver.
//
//    The two versions differ in who runs the program's constructors.  Start
//    files from before glibc 2.34 passed an init function that ran _init and
//    each .init_array entry, and a __libc_start_main from before 2.34 runs
//    the constructors only through that function.  Today's start files pass
//    null, which a glibc from 2.34 on (whose two versions are one and the
//    same function) takes as "find them through the dynamic section", but
//    which a glibc 2.31 takes as "there are none": the program would start
//    with its globals unconstructed, and their destructors, which the loader
//    finds through .fini_array, would still run at exit.  So when init is
//    null we pass one of our own that does what the old start files' init
//    did.  Every glibc calls a non-null init and nothing else, so each
//    constructor runs exactly once whatever the version.  .preinit_array is
//    not ours to run: the loader runs it, on every version.  fini stays null:
//    the loader runs .fini_array and _fini at exit, on every version.
//
//  - crtbeginS.o calls __cxa_finalize (GLIBC_2.1.3), weakly, to run the
//    handlers registered with __cxa_atexit for this object when it is
//    unloaded.  An executable is never unloaded, and exit() runs the
//    handlers itself, newest first.  Only one registered while exit() is
//    already under way in the loader's fini (a destructor function that
//    first constructs a function-local static) is not run there: exit()
//    finds it when the loader's fini returns and runs it then, after _fini
//    rather than in its turn, but still once.  The programs register none.
//    With --wrap=__cxa_finalize the call lands in an empty function and the
//    import goes away.
//
// -z nodynamic-undefined-weak (set beside the --wrap options) keeps the
// start files' other weak references, __gmon_start__ and the
// transactional-memory hooks, out of the dynamic symbol table: nothing
// defines them, so they are null and the start files skip them.

#include "stack_guard.hpp"

extern "C" {

using MainFunction = int (*)(int, char**, char**);
using InitFunction = void (*)(int, char**, char**);
using VoidFunction = void (*)();

int libc_start_main_2_0(MainFunction main, int argc, char** argv, InitFunction init,
                        VoidFunction fini, VoidFunction rtld_fini, void* stack_end);
__asm__(".symver libc_start_main_2_0, __libc_start_main@GLIBC_2.0");

// The .init section's function (crti.o, crtn.o) and the bounds of
// .init_array, which the linker script provides.
void _init();
extern const InitFunction __init_array_start[] __attribute__((visibility("hidden")));
extern const InitFunction __init_array_end[] __attribute__((visibility("hidden")));

// What the init function of the start files before glibc 2.34 did for a
// dynamically linked program: _init, then .init_array in order, each entry
// with the arguments main gets.
static void run_constructors(int argc, char** argv, char** envp)
{
    _init();
    for (const InitFunction* entry = __init_array_start; entry != __init_array_end; ++entry)
        (*entry)(argc, argv, envp);
}

// Sets the stack protector's guard before any of the program's own code
// runs (constructors included), and then starts it.
__attribute__((visibility("hidden"), no_stack_protector)) int __wrap___libc_start_main(
    MainFunction main, int argc, char** argv, InitFunction init, VoidFunction fini,
    VoidFunction rtld_fini, void* stack_end)
{
    set_stack_guard(argv + argc + 1);
    // A non-null init comes only from start files older than glibc 2.34,
    // which no build of ours links: that branch no test can take.  Nor
    // the return: the process ends inside the call.
    return libc_start_main_2_0(main, argc, argv, init ? init : run_constructors, fini, rtld_fini, // GCOVR_EXCL_BR_LINE
                               stack_end); // GCOVR_EXCL_LINE
}

// Called at exit after gcov has written what it counted: no test's counts
// show it.
__attribute__((visibility("hidden"))) void __wrap___cxa_finalize(void*) {} // GCOVR_EXCL_LINE

}

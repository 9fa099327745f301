// Binds the start-up code to glibc's oldest symbol versions, so that a program
// built against today's glibc still runs on every i386 glibc system.
//
// The start files reference two symbols at versions newer than GLIBC_2.0:
//
//  - Scrt1.o calls __libc_start_main, which the linker binds to GLIBC_2.34.
//    glibc 2.34 gave it a new version because new start files pass no init and
//    fini functions; both versions are one and the same function, which runs
//    the constructors itself when init is null.  We link with
//    --wrap=__libc_start_main, so the call lands here, and forward it to the
//    GLIBC_2.0 version, named through .symver.
//
//  - crtbeginS.o calls __cxa_finalize (GLIBC_2.1.3), weakly, to run the
//    destructors registered by a shared object when it is unloaded.  An
//    executable is never unloaded: exit() has already run every handler by
//    the time crtbeginS gets there.  With --wrap=__cxa_finalize the call lands
//    in an empty function and the import goes away.
//
// -z nodynamic-undefined-weak (set beside the --wrap options) keeps the
// start files' other weak references, __gmon_start__ and the
// transactional-memory hooks, out of the dynamic symbol table: nothing
// defines them, so they are null and the start files skip them.

extern "C" {

using MainFunction = int (*)(int, char**, char**);
using VoidFunction = void (*)();

int libc_start_main_2_0(MainFunction main, int argc, char** argv, VoidFunction init,
                        VoidFunction fini, VoidFunction rtld_fini, void* stack_end);
__asm__(".symver libc_start_main_2_0, __libc_start_main@GLIBC_2.0");

__attribute__((visibility("hidden"))) int __wrap___libc_start_main(
    MainFunction main, int argc, char** argv, VoidFunction init, VoidFunction fini,
    VoidFunction rtld_fini, void* stack_end)
{
    return libc_start_main_2_0(main, argc, argv, init, fini, rtld_fini, stack_end);
}

__attribute__((visibility("hidden"))) void __wrap___cxa_finalize(void*) {}

}

#pragma once

// Sets the stack protector's guard from the kernel's AT_RANDOM bytes, found
// in the auxiliary vector after envp.  Called by the start-up piece before
// any of the program's own code runs.
extern "C" void set_stack_guard(char** envp);

# How the code is built, as INTERFACE targets that carry the options to
# whatever links them.

option(CONSOLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(CONSOLE_FUZZ "Build with libFuzzer's coverage as well, and the fuzz targets (with clang)" OFF)
option(CONSOLE_COVERAGE "Build the programs with gcov's instrumentation, for the coverage report" OFF)
# The x86-64 variants of the tests' tools, where the compiler can build and
# link an x86-64 program: an amd64 system with g++-multilib can, an i386
# system cannot.  Checked, never assumed.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-m64 -march=x86-64")
set(CMAKE_REQUIRED_LINK_OPTIONS -m64)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\") < 0; }" CONSOLE_X86_64_COMPILER_WORKS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
unset(CMAKE_REQUIRED_QUIET)
option(CONSOLE_NATIVE_TOOLS "Build the x86-64 variants of the tests' tools too (needs a 64-bit compiler and C library)"
  ${CONSOLE_X86_64_COMPILER_WORKS})
if(CONSOLE_NATIVE_TOOLS AND NOT CONSOLE_X86_64_COMPILER_WORKS)
  message(FATAL_ERROR "CONSOLE_NATIVE_TOOLS is on, but ${CMAKE_CXX_COMPILER} cannot build an x86-64 program")
endif()

# With CONSOLE_SANITIZE or CONSOLE_FUZZ, the sanitizers, for the programs
# and the tools alike; assertions stay on, whatever the build type.
add_library(console_sanitizers INTERFACE)
if(CONSOLE_SANITIZE OR CONSOLE_FUZZ)
  target_compile_options(console_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -UNDEBUG
    $<$<BOOL:${CONSOLE_FUZZ}>:-fsanitize=fuzzer-no-link>)
  target_link_options(console_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# Code that ends up in a program.
add_library(console_code INTERFACE)
target_compile_features(console_code INTERFACE cxx_std_20)
set_target_properties(console_code PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
target_compile_options(console_code INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  # sqrt becomes the x87 instruction, and libm stays out.
  -fno-math-errno
  # On the x87 a double may stay in a register with the 64-bit significand
  # and be rounded to 53 bits only where it is stored: what g++ 12 does in
  # every C++ mode, and what g++ 13 and later do only when told (in ISO mode
  # they would round every operation and call libm's sqrt).  One arithmetic
  # for every g++, the one quadratic/roots/roots_error.g proves the error
  # bound for.
  $<$<CXX_COMPILER_ID:GNU>:-fexcess-precision=fast>
  # Canaries in every function with a local array or an address-taken
  # local, and a probe of each page of a large frame; the guard is the
  # platform's (platform/i386/ has one of its own).  clang, which builds
  # the fuzz workflow, goes without.
  $<$<CXX_COMPILER_ID:GNU>:-fstack-protector-strong -fstack-clash-protection>
  $<$<NOT:$<CXX_COMPILER_ID:GNU>>:-fno-stack-protector>
  # Each operation rounded on its own, as the roots' error bound is proven
  # for: no multiply fused into an add (GCC fuses by default where the
  # processor has the instruction).
  -ffp-contract=off
  # Loops stay loops: no memcpy or strlen call made of them, no import.
  $<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>
  # No compiler version and no build folder in the binaries: two checkouts
  # build the same bytes.
  -fno-ident
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
target_link_libraries(console_code INTERFACE console_sanitizers)
# With CONSOLE_COVERAGE, gcov's counts, at -O0 so that each line and
# decision of the source stays one in the code; libgcov's imports make such
# a program no deliverable.
if(CONSOLE_COVERAGE)
  target_compile_options(console_code INTERFACE --coverage -O0 -fprofile-update=atomic)
  target_link_options(console_code INTERFACE --coverage)
  # And each condition's outcomes (MC/DC), wherever the compiler counts them
  # (GCC 14 and later): the report then holds those too.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fcondition-coverage CONSOLE_CONDITION_COVERAGE)
  if(CONSOLE_CONDITION_COVERAGE)
    target_compile_options(console_code INTERFACE -fcondition-coverage)
  endif()
endif()

# A deliverable program: PIE, full RELRO, non-executable stack and only the
# libraries it really calls; the platform's folder adds its own
# (platform/i386/).
add_library(console_program_options INTERFACE)
target_link_options(console_program_options INTERFACE
  -pie -static-libgcc
  LINKER:-z,relro,-z,now
  LINKER:-z,noexecstack
  LINKER:--as-needed)
target_link_libraries(console_program_options INTERFACE console_code platform)

# target becomes a program built as the deliverables are.
function(console_program target)
  target_link_libraries(${target} PRIVATE console_program_options)
  # The start files bring a .comment section of their own.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>)
endfunction()

# For x86-64 with SSE and glibc's own stack guard, in place of i386: the
# native variant of the roots and the tools that run on the build machine.
add_library(console_native_x86_64 INTERFACE)
target_compile_options(console_native_x86_64 INTERFACE -m64 -march=x86-64 -mfpmath=sse -mstack-protector-guard=tls)
target_link_options(console_native_x86_64 INTERFACE -m64)

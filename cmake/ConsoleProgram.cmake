# Options shared by the programs and by the code they are built from.

option(CONSOLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# Compile options for code that ends up in a program.
#
# The stack protector guards every function with a local array or an
# address-taken local, with a guard and a failure handler of the program's
# own (platform/stack_guard.cpp): no import, nothing newer than GLIBC_2.0.
# -fstack-clash-protection probes each page of a large stack frame.  clang,
# which builds only the fuzz targets, goes without.  _FORTIFY_SOURCE stays
# off: nothing in this code has a checked form it would use, and it would
# only bind __snprintf_chk (GLIBC_2.3.4).  -fno-math-errno lets sqrt be the x87
# instruction.
#
# -fexcess-precision=fast: on the x87 a double may be held in a register with
# the 64-bit significand and rounded to 53 bits only where it is stored.  That
# is what g++ 12 does in every C++ mode; g++ 13 and later, in an ISO mode
# (CXX_EXTENSIONS OFF), would round every operation to double instead, and
# would then call libm's sqrt rather than use fsqrt.  Saying it here makes
# both compilers build the same arithmetic, the one the error bound in
# quadratic/roots.cpp is proven for, and keeps libm out of the programs.
function(console_code_options target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  set_target_properties(${target} PROPERTIES
    CXX_EXTENSIONS OFF
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-math-errno $<$<CXX_COMPILER_ID:GNU>:-fexcess-precision=fast>
    $<$<CXX_COMPILER_ID:GNU>:-fstack-protector-strong>
    $<$<CXX_COMPILER_ID:GNU>:-mstack-protector-guard=global>
    $<$<CXX_COMPILER_ID:GNU>:-fstack-clash-protection>
    $<$<NOT:$<CXX_COMPILER_ID:GNU>>:-fno-stack-protector>
    -U_FORTIFY_SOURCE -fno-ident
    # Loops stay loops: no memcpy or strlen call made of them, no import.
    $<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>
    # No build folder in the binaries: two checkouts build the same bytes.
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
  console_sanitizer_options(${target})
endfunction()

# With CONSOLE_SANITIZE, target is built with the sanitizers, and whatever
# links it gets their runtimes.  Also for the test tools, which are not
# built like the programs otherwise.
function(console_sanitizer_options target)
  if(CONSOLE_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# A deliverable program: PIE, full RELRO, non-executable stack, only the
# libraries it really calls, every glibc symbol at GLIBC_2.0, and both symbol
# hash tables: glibc before 2.5 reads only the old DT_HASH one.
function(console_program target)
  console_code_options(${target})
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/stack_guard.cpp)
  target_link_options(${target} PRIVATE
    -pie
    -static-libgcc
    LINKER:-z,relro,-z,now
    LINKER:-z,noexecstack
    LINKER:--hash-style=both
    LINKER:--as-needed)
  # The start files bring a .comment section of their own.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>)
  # The sanitizer runtimes bind current glibc symbols anyway.
  if(NOT CONSOLE_SANITIZE)
    target_link_libraries(${target} PRIVATE glibc_2_0_baseline)
  endif()
endfunction()

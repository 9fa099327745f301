# Options shared by the programs and by the code they are built from.

option(CONSOLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# Compile options for code that ends up in a program.  Stack protector and
# _FORTIFY_SOURCE are off on purpose: both bind glibc symbols newer than
# GLIBC_2.0 (__stack_chk_fail, __printf_chk), and running on every i386 glibc
# matters more here.  -fno-math-errno lets sqrt be the x87 instruction.
function(console_code_options target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  set_target_properties(${target} PROPERTIES
    CXX_EXTENSIONS OFF
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-math-errno -fno-stack-protector -U_FORTIFY_SOURCE -fno-ident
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

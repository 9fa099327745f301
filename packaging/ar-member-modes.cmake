# Run by cpack after it has written the package: gives each member of the
# .deb (an ar archive) the mode 100644.  CPack takes the members' modes from
# its temporary files, which follow the umask of whoever builds, so a build
# under umask 002 would give other bytes and group-writable members.
#
# An ar archive is "!<arch>\n" and then, for each member, a 60-byte text
# header (name 16, mtime 12, uid 6, gid 6, mode 8, size 10, "`\n") and the
# member's bytes, padded to an even length.
find_program(DD dd REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  set(mode_file "${package}.mode")
  file(WRITE "${mode_file}" "100644  ")
  set(offset 8)
  while(offset LESS package_size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(COMMAND ${DD} of=${package} bs=1 seek=${mode_offset} conv=notrunc status=none
      INPUT_FILE "${mode_file}" RESULT_VARIABLE dd_status)
    if(NOT dd_status EQUAL 0)
      message(FATAL_ERROR "${package}: could not set the mode of a member")
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endforeach()

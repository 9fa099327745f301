# Run by cpack after it has written the package.  Writes the .deb again from
# its three members, with two things CPack gets wrong:
#
#  - Installed-Size.  CPack adds up the sizes of every staged file and
#    directory as the filesystem reports them, and a directory's size is the
#    filesystem's own business (4096 on ext4, a few dozen bytes on tmpfs), so
#    the same sources gave other bytes from a folder on tmpfs.  Here it is
#    computed as dpkg-gencontrol does: each regular file or symbolic link in
#    1 KiB units rounded up, and 1 for each directory, the top one included.
#  - The members' modes.  CPack takes them from its temporary files, which
#    follow the umask of whoever builds; here every member is 100644.
#
# It also refuses a Depends on libc6-i386, the amd64 package that
# dpkg-shlibdeps names when it found /usr/lib32/libc.so.6.
#
# An ar archive is "!<arch>\n" and then, for each member, a 60-byte text
# header (name 16, mtime 12, uid 6, gid 6, mode 8, size 10, "`\n") and the
# member's bytes, padded to an even length.
find_program(TAR tar REQUIRED)
find_program(GZIP gzip REQUIRED)
find_program(CAT cat REQUIRED)

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  string(TIMESTAMP epoch "%s" UTC)
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}")
  endif()
endfunction()

# Appends the member file, under its file name, to the list parts.
function(add_member parts_variable work file)
  get_filename_component(name "${file}" NAME)
  file(SIZE "${file}" size)
  string(LENGTH "${name}" length)
  math(EXPR name_padding "16 - ${length}")
  string(REPEAT " " ${name_padding} name_blanks)
  string(LENGTH "${epoch}" length)
  math(EXPR epoch_padding "12 - ${length}")
  string(REPEAT " " ${epoch_padding} epoch_blanks)
  string(LENGTH "${size}" length)
  math(EXPR size_padding "10 - ${length}")
  string(REPEAT " " ${size_padding} size_blanks)
  file(WRITE "${work}/${name}.header"
    "${name}${name_blanks}${epoch}${epoch_blanks}0     0     100644  ${size}${size_blanks}`\n")
  set(parts ${${parts_variable}} "${work}/${name}.header" "${file}")
  math(EXPR odd "${size} % 2")
  if(odd)
    file(WRITE "${work}/${name}.padding" "\n")
    list(APPEND parts "${work}/${name}.padding")
  endif()
  set(${parts_variable} ${parts} PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${package}.rewrite")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/members" "${work}/data" "${work}/control")
  file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${work}/members")
  file(ARCHIVE_EXTRACT INPUT "${work}/members/data.tar.xz" DESTINATION "${work}/data")
  file(ARCHIVE_EXTRACT INPUT "${work}/members/control.tar.gz" DESTINATION "${work}/control")

  set(installed_size 1)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${work}/data/*")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
      math(EXPR installed_size "${installed_size} + 1")
    elseif(IS_SYMLINK "${entry}")
      file(READ_SYMLINK "${entry}" target)
      string(LENGTH "${target}" size)
      math(EXPR installed_size "${installed_size} + (${size} + 1023) / 1024")
    else()
      file(SIZE "${entry}" size)
      math(EXPR installed_size "${installed_size} + (${size} + 1023) / 1024")
    endif()
  endforeach()

  file(READ "${work}/control/control" control)
  if(control MATCHES "\nDepends:[^\n]*libc6-i386")
    message(FATAL_ERROR "${package}: Depends names libc6-i386, the amd64 package; "
      "install libc6:i386 and package again")
  endif()
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${installed_size}\n"
    control "${control}")
  file(WRITE "${work}/control/control" "${control}")
  # The members in the order and with the owner and times CPack gives them.
  run(${TAR} --format=gnu --owner=root:0 --group=root:0 --mode=0644 --mtime=@${epoch}
    -C "${work}/control" -cf "${work}/control.tar" ./md5sums ./control)
  run(${GZIP} -9n -f "${work}/control.tar")

  file(WRITE "${work}/archive" "!<arch>\n")
  set(parts "${work}/archive")
  add_member(parts "${work}" "${work}/members/debian-binary")
  add_member(parts "${work}" "${work}/control.tar.gz")
  add_member(parts "${work}" "${work}/members/data.tar.xz")
  execute_process(COMMAND ${CAT} ${parts} OUTPUT_FILE "${package}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${package}: could not write it again")
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()

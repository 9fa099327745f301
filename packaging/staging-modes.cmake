# Run by cpack after it has installed the files into its staging folder:
# every directory there becomes 0755.  The install makes them with mkdir,
# which the umask of whoever builds would narrow (0700 under umask 077) or
# widen (0775 under 002); the files' own modes are set by the install rules.
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS directories)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

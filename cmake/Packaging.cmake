# Install rules and the i386 Debian package (CPack's DEB generator).
include(GNUInstallDirs)

set(package_name hola-cuadratica)
set(package_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_name})

install(TARGETS hello quadratic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and changelog, compressed without names or timestamps so that
# two builds give the same bytes.
find_program(GZIP gzip REQUIRED)
set(compressed)
function(compressed_copy source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
    COMMAND ${GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()

foreach(page hello quadratic)
  compressed_copy(${PROJECT_SOURCE_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/compressed/en/${page}.1.gz)
  compressed_copy(${PROJECT_SOURCE_DIR}/man/es/${page}.1 ${CMAKE_BINARY_DIR}/compressed/es/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/compressed/en/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/compressed/es/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/es/man1)
endforeach()
compressed_copy(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/compressed/changelog.gz)
add_custom_target(compressed_documents ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/compressed/changelog.gz packaging/copyright DESTINATION ${package_doc_dir})

# Timestamps in the package come from SOURCE_DATE_EPOCH, read by cpack when
# it writes the archives: from the environment if set, else the time of the
# last commit, fixed here at configure time.  The checkout may belong to
# another user than the one who builds (root building a user's clone), which
# git refuses unless told that this one folder is safe: that is all a look
# at the last commit's time needs.
set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(no_epoch_reason "")
if(source_date_epoch STREQUAL "")
  find_package(Git QUIET)
  if(NOT GIT_FOUND)
    set(no_epoch_reason "git is not installed")
  else()
    execute_process(
      COMMAND ${GIT_EXECUTABLE} -c safe.directory=${PROJECT_SOURCE_DIR} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_VARIABLE git_error ERROR_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_status)
    if(NOT git_status EQUAL 0)
      set(source_date_epoch "")
      set(no_epoch_reason "git cannot read the last commit: ${git_error}")
    endif()
  endif()
endif()
if(source_date_epoch STREQUAL "")
  message(WARNING "No SOURCE_DATE_EPOCH, and ${no_epoch_reason}: package timestamps are the build time")
endif()
# Checks at packaging time what the package's Depends is read from.
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack-project-config.cmake.in
  ${CMAKE_BINARY_DIR}/cpack-project-config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-project-config.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Consola developers <dev@consola.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Spanish greeting and quadratic equation solver")
set(CPACK_PACKAGE_DESCRIPTION "Two small console programs that speak Spanish.
hello writes the line Hola Mundo. quadratic asks for the three integer
coefficients of a*x*x + b*x + c = 0, shows the equation, prints both roots
correctly rounded to single precision and ends by running the command PAUSE.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from dpkg-shlibdeps, which reads what the binaries import.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian's hello and hello-traditional install /usr/bin/hello and hello(1) too.
set(CPACK_DEBIAN_PACKAGE_CONFLICTS "hello, hello-traditional")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# lintian's override belongs to the package alone, not to cmake --install.
set(CPACK_CONSOLA_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/staging.cmake)
# The same bytes and modes whatever the umask and the filesystem of the build.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/rewrite-deb.cmake)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

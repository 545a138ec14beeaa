# Run by CPack on the staged files, before it builds the Debian packages:
# what a Debian package holds in a form an installation from the build tree
# need not have, each package's dependencies on libraries, and the date that
# every file and archive member of the packages carries.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# Each package's files are staged in a folder named after its component.
set(programs_root "${CPACK_TEMPORARY_DIRECTORY}/programs${CPACK_PACKAGING_INSTALL_PREFIX}")
set(window_root "${CPACK_TEMPORARY_DIRECTORY}/window${CPACK_PACKAGING_INSTALL_PREFIX}")

# The binaries stripped as Debian strips them: no symbols and none of the
# sections that nothing loads (.comment, .note); the plugin keeps the
# symbols it needs to load and be loaded.
file(GLOB programs "${programs_root}/bin/*")
file(GLOB_RECURSE plugins "${window_root}/lib/*.so")
foreach(file IN LISTS programs)
  execute_process(COMMAND "${CPACK_CONSOLE_ARITHMETIC_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(file IN LISTS plugins)
  execute_process(COMMAND "${CPACK_CONSOLE_ARITHMETIC_STRIP}" --remove-section=.comment --remove-section=.note
                          --strip-unneeded "${file}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The manual pages and the changelogs compressed at gzip's best, with no name
# or time in the header, so that the same files give the same package.
file(GLOB_RECURSE pages "${programs_root}/share/man/*.[1-9]")
file(GLOB changelogs "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/*/changelog")
foreach(file IN LISTS pages changelogs)
  execute_process(COMMAND gzip -9n "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The libraries that the stripped binaries of one package load, as
# dpkg-shlibdeps finds them, ahead of that package's dependencies given by
# hand; the DEB generator writes the variable as the package's Depends.
# CPack's own run of dpkg-shlibdeps is off: it would add maintainer scripts
# that call ldconfig for the plugin it finds under usr/lib, which a private
# plugin folder does not need. It wants an (empty) control file in the
# folder it runs in, and the staged root marked as a package's by a DEBIAN
# folder while it runs, as the DEB generator itself marks it.
function(add_library_dependencies component)
  set(binaries ${ARGN})
  if(NOT binaries)
    return()
  endif()
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
  set(staged "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  file(REMOVE_RECURSE "${work}")
  file(WRITE "${work}/debian/control" "")
  file(MAKE_DIRECTORY "${staged}/DEBIAN")
  execute_process(COMMAND dpkg-shlibdeps -O ${binaries}
                  WORKING_DIRECTORY "${work}"
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${work}" "${staged}/DEBIAN")
  if(NOT found MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${component}: ${found}")
  endif()
  string(TOUPPER ${component} name)
  set(given "${CPACK_DEBIAN_${name}_PACKAGE_DEPENDS}")
  if(given)
    set(CPACK_DEBIAN_${name}_PACKAGE_DEPENDS "${given}, ${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(CPACK_DEBIAN_${name}_PACKAGE_DEPENDS "${CMAKE_MATCH_1}" PARENT_SCOPE)
  endif()
endfunction()
add_library_dependencies(programs ${programs})
add_library_dependencies(window ${plugins})

# Every file and archive member dated from the last commit, where no date
# is given, so that the same commit gives the same packages; where the
# sources are no checkout git can read (an unpacked archive, another user's
# clone), from the changelog's latest entry instead.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_CONSOLE_ARITHMETIC_SOURCE}" log -1 --format=%ct
                  OUTPUT_VARIABLE committed OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT committed MATCHES "^[0-9]+$")
    file(STRINGS "${CPACK_CONSOLE_ARITHMETIC_SOURCE}/packaging/changelog" signed REGEX "^ -- .*>  " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" released "${signed}")
    execute_process(COMMAND date -d "${released}" +%s
                    OUTPUT_VARIABLE committed OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${committed}")
endif()

# Run by CPack on the staged files, before it builds the Debian package: what
# a Debian package holds in a form an installation from the build tree need
# not have, and the package's dependencies on libraries.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# The binaries stripped as Debian strips them: no symbols and none of the
# sections that nothing loads (.comment, .note); the plugin keeps the
# symbols it needs to load and be loaded.
file(GLOB programs "${root}/bin/*")
file(GLOB_RECURSE plugins "${root}/lib/*.so")
foreach(file IN LISTS programs)
  execute_process(COMMAND "${CPACK_CONSOLE_ARITHMETIC_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(file IN LISTS plugins)
  execute_process(COMMAND "${CPACK_CONSOLE_ARITHMETIC_STRIP}" --remove-section=.comment --remove-section=.note
                          --strip-unneeded "${file}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The manual pages and the changelog compressed at gzip's best, with no name
# or time in the header, so that the same files give the same package.
file(GLOB_RECURSE pages "${root}/share/man/*.[1-9]")
foreach(file IN LISTS pages ITEMS "${root}/share/doc/console-arithmetic/changelog")
  execute_process(COMMAND gzip -9n "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The libraries that the stripped binaries load, as dpkg-shlibdeps finds
# them, ahead of the dependencies given by hand; the DEB generator writes
# this variable as the package's Depends. CPack's own run of dpkg-shlibdeps
# is off: it would add maintainer scripts that call ldconfig for the plugin it
# finds under usr/lib, which a private plugin folder does not need.
# It wants an (empty) control file in the folder it runs in, and the staged
# root marked as a package's by a DEBIAN folder while it runs, as the DEB
# generator itself marks it.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control" "")
file(MAKE_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/DEBIAN")
execute_process(COMMAND dpkg-shlibdeps -O ${programs} ${plugins}
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${work}" "${CPACK_TEMPORARY_DIRECTORY}/DEBIAN")
if(NOT found MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies: ${found}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")

# Windows' libraries that a run loads only when it first calls into them:
# a delay-import library made by dlltool from the system's import library,
# every function of it, so that a call anywhere in the programs links the
# same as before. The MinGW-w64 runtime's __delayLoadHelper2 loads the
# library and resolves the function on its first call.
#
#   delay_loaded_library(TARGET user32)
#
# gives TARGET, an imported library to link in place of user32.
function(delay_loaded_library target library)
  find_library(import_library_${library} NAMES lib${library}.a REQUIRED)
  set(import_library ${import_library_${library}})
  execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${import_library}
                  OUTPUT_VARIABLE symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "__imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE "^__imp_" "")
  list(REMOVE_DUPLICATES imports)
  list(SORT imports)
  if(NOT imports)
    message(FATAL_ERROR "no functions found in ${import_library}")
  endif()
  list(JOIN imports "\n" exports)
  set(folder ${CMAKE_BINARY_DIR}/delay-load)
  set(def ${folder}/${library}.def)
  file(CONFIGURE OUTPUT ${def} CONTENT "LIBRARY ${library}.dll\nEXPORTS\n${exports}\n" @ONLY)
  set(delay_library ${folder}/lib${library}-delay.a)
  # dlltool names the library's symbols after the path it is given for the
  # output, and its members after the temporary prefix: both the same in
  # any build folder, and no dates, so that the same sources give the same
  # programs.
  add_custom_command(OUTPUT ${delay_library}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${library}.def --dllname ${library}.dll
            --output-delaylib lib${library}-delay.a --temp-prefix ${library}-delay
            --deterministic-libraries
    DEPENDS ${def} WORKING_DIRECTORY ${folder} VERBATIM)
  add_custom_target(${target}_library DEPENDS ${delay_library})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${delay_library})
  add_dependencies(${target} ${target}_library)
endfunction()

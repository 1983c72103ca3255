# Run by CPack between staging the files and packing them. When SOURCE_DATE_EPOCH is set,
# every staged file and folder takes that time and a mode that depends on nothing but
# whether it is executable, so that the packers that record what they find (rpmbuild,
# makensis, the archive writer) record the same in every build of a commit, whenever its
# files were checked out and whatever the umask of whoever built it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
find_program(TARNQUELL_TOUCH touch REQUIRED)
find_program(TARNQUELL_CHMOD chmod REQUIRED)
execute_process(COMMAND ${TARNQUELL_CHMOD} -R u=rwX,go=rX ${CPACK_TEMPORARY_DIRECTORY}
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
execute_process(COMMAND ${TARNQUELL_TOUCH} -h -d @$ENV{SOURCE_DATE_EPOCH}
                        ${CPACK_TEMPORARY_DIRECTORY} ${staged}
                COMMAND_ERROR_IS_FATAL ANY)

# makensis packs and CPack's installer script deletes the files in the order the file
# system lists them; here both get the staged files in the order of their names.
if(CPACK_GENERATOR STREQUAL "NSIS")
  file(GLOB_RECURSE files RELATIVE ${CPACK_TEMPORARY_DIRECTORY} "${CPACK_TEMPORARY_DIRECTORY}/*")
  file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE ${CPACK_TEMPORARY_DIRECTORY}
       "${CPACK_TEMPORARY_DIRECTORY}/*")
  list(REMOVE_ITEM folders ${files})
  list(SORT files)
  list(SORT folders)
  list(REVERSE folders)  # each folder after the ones in it
  set(install "")
  set(delete "")
  set(out "none")
  foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    string(REPLACE / \\ file "${file}")
    if(NOT folder STREQUAL "")
      string(REPLACE / \\ folder "\\${folder}")
    endif()
    if(NOT folder STREQUAL out)
      string(APPEND install "  SetOutPath \"$INSTDIR${folder}\"\n")
      set(out "${folder}")
    endif()
    string(APPEND install "  File \"\${INST_DIR}\\${file}\"\n")
    string(APPEND delete "  Delete \"$INSTDIR\\${file}\"\n")
  endforeach()
  string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
  set(CPACK_NSIS_FULL_INSTALL "${install}")
  set(CPACK_NSIS_DELETE_FILES "${delete}")
  set(CPACK_NSIS_DELETE_DIRECTORIES "")
  foreach(folder IN LISTS folders)
    string(REPLACE / \\ folder "${folder}")
    string(APPEND CPACK_NSIS_DELETE_DIRECTORIES "  RMDir \"$INSTDIR\\${folder}\"\n")
  endforeach()
endif()

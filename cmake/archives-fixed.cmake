# Run by CPack after packing. Where CPack's own writers let the file system or the
# builder's user into a package, two machines, or two users, would make different
# packages of the same files; so when SOURCE_DATE_EPOCH is set, those packages are made
# again from the same staged files, which stage-fixed.cmake gave that time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()

# CPack's .tar.gz writer keeps the order in which the file system lists the files and
# records the builder's user and group: here the names are sorted, root owns them all,
# and the gzip header holds no time.
function(tarnquell_tar_again package parent entries)
  find_program(TARNQUELL_TAR tar REQUIRED)
  find_program(TARNQUELL_GZIP gzip REQUIRED)
  execute_process(COMMAND ${TARNQUELL_TAR} --create --format=gnu --no-recursion
                          --owner=0 --group=0 --numeric-owner
                          --mtime=@$ENV{SOURCE_DATE_EPOCH} -f - ${entries}
                  COMMAND ${TARNQUELL_GZIP} -9n
                  WORKING_DIRECTORY ${parent} OUTPUT_FILE ${package}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The same for the .zip: -X leaves out the owner and the extra time fields, and the
# DOS time that remains is a local one.
function(tarnquell_zip_again package parent entries)
  find_program(TARNQUELL_ZIP zip REQUIRED)
  set(ENV{TZ} UTC)
  file(REMOVE ${package})
  execute_process(COMMAND ${TARNQUELL_ZIP} -q -X -9 ${package} ${entries}
                  WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# CPack's .deb writer sorts and owns its files well, but adds the sizes the file system
# gives its folders (4 KiB each on ext4, a few bytes on tmpfs) into Installed-Size. Here
# dpkg-deb makes the package again, with Installed-Size counted in dpkg-gencontrol's
# manner: each file's size in KiB, rounded up, and one KiB for each folder.
function(tarnquell_deb_again package)
  find_program(TARNQUELL_DPKG_DEB dpkg-deb REQUIRED)
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/deb-again)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${TARNQUELL_DPKG_DEB} --raw-extract ${package} ${tree}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE ${tree} "${tree}/*")
  list(FILTER files EXCLUDE REGEX "^DEBIAN(/|$)")
  set(size 0)
  foreach(file IN LISTS files)
    if(IS_DIRECTORY ${tree}/${file})
      math(EXPR size "${size} + 1")
    else()
      file(SIZE ${tree}/${file} bytes)
      math(EXPR size "${size} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(COMMAND ${TARNQUELL_DPKG_DEB} --root-owner-group -Zgzip --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The archives hold the staged folder itself and everything in it, by name.
get_filename_component(parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${parent} "${CPACK_TEMPORARY_DIRECTORY}/*")
list(APPEND entries ${top})
list(SORT entries)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.tar\\.gz$")
    tarnquell_tar_again(${package} ${parent} "${entries}")
  elseif(package MATCHES "\\.zip$")
    tarnquell_zip_again(${package} ${parent} "${entries}")
  elseif(package MATCHES "\\.deb$")
    tarnquell_deb_again(${package})
  endif()
endforeach()

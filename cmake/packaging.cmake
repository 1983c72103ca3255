# Installation and packages: a .deb, an .rpm and a .tar.gz on Linux, a .zip and an
# installer on Windows. The version comes from project() alone: the trace banner and
# the packages take it from there, and the manual page and CHANGELOG.md are checked
# against it.

file(STRINGS doc/tarnquell.1 TARNQUELL_MAN_TITLE REGEX "^\\.TH ")
if(NOT TARNQUELL_MAN_TITLE MATCHES "\"Tarnquell ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "doc/tarnquell.1 does not name version ${PROJECT_VERSION}: ${TARNQUELL_MAN_TITLE}")
endif()
file(STRINGS CHANGELOG.md TARNQUELL_NEWEST_CHANGES REGEX "^## " LIMIT_COUNT 1)
if(NOT TARNQUELL_NEWEST_CHANGES STREQUAL "## ${PROJECT_VERSION}")
  message(FATAL_ERROR "CHANGELOG.md does not begin with version ${PROJECT_VERSION}: ${TARNQUELL_NEWEST_CHANGES}")
endif()

# Whoever publishes the packages names themselves and the project's page here, once:
# every package, its change log, its copyright file and its read-me take them from these.
set(TARNQUELL_MAINTAINER "Tarnquell developers <tarnquell@example.org>" CACHE STRING
    "The name and mail address that the packages give as their maintainer's")
set(TARNQUELL_HOMEPAGE "https://example.org/tarnquell" CACHE STRING
    "The web page that the packages and their read-me name as the project's")
string(REGEX REPLACE "[ \t]*<[^>]*>[ \t]*$" "" TARNQUELL_PUBLISHER "${TARNQUELL_MAINTAINER}")
set(TARNQUELL_RELEASE_DATE "Fri, 18 Dec 2026 12:00:00 +0000")
# The same day as rpm's change log writes it ("Fri Dec 18 2026"), so that the two logs
# cannot part.
string(REGEX REPLACE "^([A-Za-z]+), ([0-9]+) ([A-Za-z]+) ([0-9]+) .*$" "\\1 \\3 \\2 \\4"
       TARNQUELL_RPM_RELEASE_DATE "${TARNQUELL_RELEASE_DATE}")
set(TARNQUELL_RELEASE_NOTE "the first; CHANGELOG.md in the sources says what it holds.")

set(CPACK_PACKAGE_NAME tarnquell)
set(CPACK_PACKAGE_VENDOR "${TARNQUELL_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "${TARNQUELL_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TARNQUELL_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Filter that echoes its input and tells by exit status which text it found")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The same bytes from every build of a commit, given SOURCE_DATE_EPOCH (scripts/release.sh
# sets it to the commit's time): CPack's own writers take their times from it, the first
# script gives it and fixed modes to the staged files and puts the installer's files in
# a fixed order, and the second makes the archives and the .deb again where CPack's
# writers let the file system or the builder's user in. CPack runs them from CMake 3.19
# on (scripts/release.sh insists on it); an older one makes the packages without them.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/stage-fixed.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/archives-fixed.cmake)

install(TARGETS tarnquell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  # A plain read-me and the license with CR LF line ends, which Notepad shows as it should.
  configure_file(doc/README-windows.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP NSIS)
  # The installer: under the 64-bit Program Files, with an uninstaller, and an offer to
  # put the program's folder on PATH. /S installs silently, /D=folder elsewhere.
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Tarnquell)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_DISPLAY_NAME "Tarnquell ${PROJECT_VERSION}")
  set(CPACK_NSIS_PACKAGE_NAME "Tarnquell ${PROJECT_VERSION}")
  set(CPACK_NSIS_MODIFY_PATH ON)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_CONTACT "${TARNQUELL_MAINTAINER}")
  set(CPACK_NSIS_URL_INFO_ABOUT "${TARNQUELL_HOMEPAGE}")
  # The list of installed programs shows the icon of the file that DisplayIcon names;
  # without this it names the installation folder itself.
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\tarnquell.exe")
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt)
  # makensis records the time of every file it packs. The program's files keep theirs
  # (the commit's, in a release); the page file that CPack writes at packing time, and
  # the plug-in, keep none.
  set(CPACK_NSIS_DEFINES "SetDateSave off")
  set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "SetDateSave on")
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "SetDateSave off")
else()
  # Debian's layout: the manual page and the change log compressed, the copyright in
  # the machine-readable format, and the license beside it for the .tar.gz. The read-me
  # is the user's page, not this tree's README.md, which is about building it.
  find_program(TARNQUELL_GZIP gzip REQUIRED)
  set(docs ${CMAKE_BINARY_DIR}/doc)
  configure_file(doc/tarnquell.1 ${docs}/tarnquell.1 COPYONLY)
  configure_file(doc/changelog.Debian.in ${docs}/changelog @ONLY)
  configure_file(doc/copyright.in ${docs}/copyright @ONLY)
  configure_file(doc/README.in ${docs}/README @ONLY)
  execute_process(COMMAND ${TARNQUELL_GZIP} -9nf ${docs}/tarnquell.1 ${docs}/changelog
                  RESULT_VARIABLE gzipped)
  if(NOT gzipped EQUAL 0)
    message(FATAL_ERROR "gzip of the manual page and the change log failed: ${gzipped}")
  endif()
  install(FILES ${docs}/tarnquell.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${docs}/changelog.gz ${docs}/copyright LICENSE ${docs}/README
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnquell)
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # Debian's names for the processors that the build knows.
  set(TARNQUELL_DEBIAN_ARCH_x86_64 amd64)
  set(TARNQUELL_DEBIAN_ARCH_aarch64 arm64)
  set(TARNQUELL_DEBIAN_ARCH_s390x s390x)
  set(TARNQUELL_DEBIAN_ARCH ${CMAKE_SYSTEM_PROCESSOR})
  if(DEFINED TARNQUELL_DEBIAN_ARCH_${CMAKE_SYSTEM_PROCESSOR})
    set(TARNQUELL_DEBIAN_ARCH ${TARNQUELL_DEBIAN_ARCH_${CMAKE_SYSTEM_PROCESSOR}})
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARNQUELL_DEBIAN_ARCH})
  endif()
  if(TARNQUELL_STATIC)
    # The release's names, and its archive that runs on any Linux.
    set(CPACK_PACKAGE_FILE_NAME tarnquell-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}-linux)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
    # The release's .deb and .rpm hold the static program too, so that they install on
    # every release of the last years whatever its C library (README.md, Install). lintian
    # reads the reason for that beside its override; the override is the .deb's alone.
    install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            RENAME tarnquell COMPONENT debian)
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-parts.cmake)
  else()
    # The packages of an ordinary build tree hold the program built there, which loads
    # the C library of the system it was built on and so installs only where that one is
    # as new. Their names say so, that nobody takes one for the release's (README.md,
    # Install): making them of the release's kind would link a second program in every
    # build tree, and not the one its tests ran.
    set(TARNQUELL_LOCAL_NAME tarnquell-${PROJECT_VERSION}-local-build)
    set(CPACK_PACKAGE_FILE_NAME ${TARNQUELL_LOCAL_NAME}-${CMAKE_SYSTEM_PROCESSOR}-linux)
    set(CPACK_DEBIAN_FILE_NAME ${TARNQUELL_LOCAL_NAME}_${TARNQUELL_DEBIAN_ARCH}.deb)
    set(CPACK_RPM_FILE_NAME ${TARNQUELL_LOCAL_NAME}.${CMAKE_SYSTEM_PROCESSOR}.rpm)
  endif()
  if(TARNQUELL_STATIC)
    # The static program asks for no library, so the package depends on nothing.
  elseif(CMAKE_CROSSCOMPILING)
    # dpkg-shlibdeps looks up libraries among the packages of the machine it runs on, and
    # a cross toolchain's libraries are none of those. The C library is the one the
    # program links (the C++ runtime is linked in), at the version that covers the
    # newest symbol version it asks for (GLIBC_2.36, arc4random): the same that
    # dpkg-shlibdeps gives for the native build.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36)")
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarnquell copies standard input to standard output line by line, with a mark
byte in front of every line, and tests up to ten search texts against every
line. Its exit status tells the calling script which text was found in the
last line that held any, so that a build or deploy script can act on errors
and warnings in a log while the log is still shown in full.
.
It is exact to the byte, never loses a line, never reports success when its
output could not be written, and runs at close to the speed of copying.")
  # The .rpm, where rpmbuild is at hand (Debian's rpm package): its Requires come from
  # rpmbuild's own scan of the binary.
  find_program(TARNQUELL_RPMBUILD rpmbuild)
  if(TARNQUELL_RPMBUILD AND NOT CMAKE_CROSSCOMPILING)
    list(APPEND CPACK_GENERATOR RPM)
  endif()
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_PACKAGE_AUTOREQ ON)
  # No build-id links under /usr/lib: they would only clash with other packages.
  # rpmbuild records the machine it ran on and, unless told to take SOURCE_DATE_EPOCH, the
  # time it ran. Its pass over the staged files (__os_install_post) would strip the
  # program once more, of its .comment where `file` is installed, and so make the .rpm's
  # program differ from the .deb's and the archive's: it is left out, as the files are
  # already as they ship (the program stripped by CPack, the manual page compressed).
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${TARNQUELL_MAINTAINER}
%define __os_install_post %{nil}
%define _build_id_links none
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1")
  configure_file(doc/changelog.rpm.in ${docs}/changelog.rpm @ONLY)
  set(CPACK_RPM_CHANGELOG_FILE ${docs}/changelog.rpm)
  # The system owns these folders; the package claims only its own.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/share/man /usr/share/man/man1 /usr/share/doc)
endif()
include(CPack)

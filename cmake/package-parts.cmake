# Read by CPack for each package it makes, with CPACK_GENERATOR naming that package's
# kind. The files of the "debian" component (lintian's override) belong in the .deb
# alone: every other package takes only the files that name no component.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  string(REPLACE ";ALL;" ";Unspecified;" CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_INSTALL_CMAKE_PROJECTS}")
endif()

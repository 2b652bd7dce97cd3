# The Debian package, made by CPack's DEB generator: `cmake --build <build> --target package` writes
# texscene_<version>_<architecture>.deb into the build tree. It holds what `cmake --install` installs,
# under /usr; its copyright file and changelog with it (TEXSCENE_INSTALL_DOCS, which must be on).

set(TEXSCENE_MAINTAINER "texscene maintainers <maintainers@users.noreply.c-seed-225c2081.example>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME texscene)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The desktop entry is written during the install with the paths it will have on the target system:
# with DESTDIR the install prefix stays /usr (without it CPack would install under its staging folder
# as the prefix, and the entry would name that folder).
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TEXSCENE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The architecture of the system that builds it, as dpkg names it (CPack's own guess is i386 where dpkg
# is missing).
find_program(TEXSCENE_DPKG dpkg)
if(TEXSCENE_DPKG)
  execute_process(COMMAND ${TEXSCENE_DPKG} --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE texscene_dpkg_result)
  if(NOT texscene_dpkg_result EQUAL 0)
    unset(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  endif()
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "forest with turning leaves and a tree, drawn with OpenGL")
# The extended description; CPack puts the summary above it. Its last paragraph names the toolkit back
# end the package was built with (TEXSCENE_TOOLKIT), as `apt show texscene` shows it.
string(REPLACE "gtk" "" texscene_package_gtk ${TEXSCENE_TOOLKIT_BUILT})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "texscene opens one window with a toggle button above an OpenGL drawing area
that shows a textured scene, redrawn every 40 ms: a forest that fills the
area, a grid of small leaves that turn while the toggle is pressed, and a
tree in front of them. It reads its three pictures from the working
directory; the desktop entry starts it with the sample pictures installed
in /usr/share/texscene.
.
This package is built with the GTK ${texscene_package_gtk} toolkit back end.")
# Library dependencies come from the binary (dpkg-shlibdeps). libGL.so.1 is opened at run time, not
# linked, so its package is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")

# Reproducible: the same commit gives the same bytes, wherever and whenever it is packaged. File times
# in the archives and the gzip headers are SOURCE_DATE_EPOCH, which cmake/package_time.cmake sets
# when packaging starts, unless the caller has set it; the staged folders are rwxr-xr-x and files
# rw-r--r-- or rwxr-xr-x (cmake/package_staged_modes.cmake), and the archive's members rw-r--r--
# (cmake/package_modes.cmake), whatever the umask; the manual page and changelog are compressed without
# names or times (cmake/gzip.cmake). No path of the build tree is compiled into the program
# (cmake/install.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_time.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_staged_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)
set(CPACK_TEXSCENE_SOURCE_DIR ${CMAKE_SOURCE_DIR})
# A package without its copyright file is refused when packaging starts (cmake/package_time.cmake).
set(CPACK_TEXSCENE_INSTALL_DOCS ${TEXSCENE_INSTALL_DOCS})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# The release's source archive is tools/release-tarball's (the commit's files only): `dist` makes it of
# the source tree's last commit, into the build folder. CPack's package_source packs the source folder
# as it lies; it at least leaves out git's folder and the build folders in it.
add_custom_target(dist
  COMMAND ${CMAKE_SOURCE_DIR}/tools/release-tarball ${PROJECT_VERSION} HEAD ${CMAKE_BINARY_DIR}
  COMMENT "Making texscene-${PROJECT_VERSION}.tar.gz of the last commit" VERBATIM)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/fuzz/corpus-work/" "${CMAKE_BINARY_DIR}/")

include(CPack)

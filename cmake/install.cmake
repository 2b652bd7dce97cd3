# Installation: the program, its sample pictures, a desktop entry that starts the installed program in
# the pictures' folder (it reads them from its working directory), the icon in the hicolor theme, the
# manual page, the copyright file and the changelog. The same layout goes into the Debian package (cmake/package.cmake).
include(GNUInstallDirs)

set(TEXSCENE_PICTURES_DIR ${CMAKE_INSTALL_DATADIR}/texscene)

# Where the program says its sample pictures are (when it finds none in its working directory), relative
# to its binary's folder: installed, and in a build tree.
file(RELATIVE_PATH TEXSCENE_INSTALLED_PICTURES ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TEXSCENE_PICTURES_DIR})
if(IS_ABSOLUTE "${TEXSCENE_PICTURES_DIR}")
  file(RELATIVE_PATH TEXSCENE_INSTALLED_PICTURES ${CMAKE_INSTALL_FULL_BINDIR} ${TEXSCENE_PICTURES_DIR})
endif()
# The build tree's binary is in the top of the build folder.
file(RELATIVE_PATH TEXSCENE_BUILD_TREE_PICTURES ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/assets)
target_compile_definitions(texscene PRIVATE TEXSCENE_INSTALLED_PICTURES="${TEXSCENE_INSTALLED_PICTURES}"
                                            TEXSCENE_BUILD_TREE_PICTURES="${TEXSCENE_BUILD_TREE_PICTURES}")

install(TARGETS texscene RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/Wald.jpg assets/baum.png assets/project1.ico DESTINATION ${TEXSCENE_PICTURES_DIR})
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/texscene-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME texscene.png)
endforeach()

# The changelog (Debian's format, as the package wants it): its newest entry must be this version.
file(STRINGS resources/changelog TEXSCENE_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TEXSCENE_CHANGELOG_TOP MATCHES "^texscene \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "resources/changelog: the newest entry is not version ${PROJECT_VERSION}: "
                      "${TEXSCENE_CHANGELOG_TOP}")
endif()

# The manual page, with the project's version, compressed as Debian wants it (gzip -9n: no name, no
# time stamp, so the same source gives the same bytes).
set(TEXSCENE_MANPAGE ${CMAKE_BINARY_DIR}/texscene.1)
configure_file(docs/texscene.1.in ${TEXSCENE_MANPAGE} @ONLY)
add_custom_command(
  OUTPUT ${TEXSCENE_MANPAGE}.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TEXSCENE_MANPAGE} -DOUTPUT=${TEXSCENE_MANPAGE}.gz
          -P ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${TEXSCENE_MANPAGE} ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  COMMENT "Compressing the manual page")
set(TEXSCENE_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${TEXSCENE_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/resources/changelog -DOUTPUT=${TEXSCENE_CHANGELOG}
          -P ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/changelog ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  COMMENT "Compressing the changelog")
add_custom_target(texscene_docs ALL DEPENDS ${TEXSCENE_MANPAGE}.gz ${TEXSCENE_CHANGELOG})
install(FILES ${TEXSCENE_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES resources/copyright ${TEXSCENE_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The entry names the installed binary and the pictures' folder by absolute paths under the prefix
# given at install time (cmake --install --prefix), without DESTDIR, so it is written during the
# install. A relative prefix is taken from the folder the install runs in, as the files' places are.
install(CODE "
  set(texscene_template \"${CMAKE_CURRENT_SOURCE_DIR}/resources/texscene.desktop.in\")
  set(texscene_staging \"${CMAKE_CURRENT_BINARY_DIR}/install-staging/texscene.desktop\")
  set(texscene_program \"${CMAKE_INSTALL_BINDIR}/texscene\")
  set(texscene_pictures \"${TEXSCENE_PICTURES_DIR}\")
  set(texscene_applications \"${CMAKE_INSTALL_DATADIR}/applications\")
")
install(CODE [[
  get_filename_component(texscene_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(texscene_dir texscene_program texscene_pictures texscene_applications)
    if(NOT IS_ABSOLUTE "${${texscene_dir}}")
      set(${texscene_dir} "${texscene_prefix}/${${texscene_dir}}")
    endif()
  endforeach()
  # Exec= takes a command line: a path with a space or another reserved character is quoted, with ",
  # `, $ and \ escaped inside the quotes, and % is doubled.
  set(texscene_exec "${texscene_program}")
  if(texscene_exec MATCHES "[] \t\n\"'\\><~|&;$*?#()`[]")
    string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" texscene_exec "${texscene_exec}")
    set(texscene_exec "\"${texscene_exec}\"")
  endif()
  string(REPLACE "%" "%%" texscene_exec "${texscene_exec}")
  # Every value is a string, whose own escape rule doubles backslashes (applied after the quoting).
  string(REPLACE "\\" "\\\\" TEXSCENE_EXEC "${texscene_exec}")
  string(REPLACE "\\" "\\\\" TEXSCENE_PICTURES_PATH "${texscene_pictures}")
  configure_file("${texscene_template}" "${texscene_staging}" @ONLY)
  file(INSTALL DESTINATION "${texscene_applications}" TYPE FILE FILES "${texscene_staging}")
]])

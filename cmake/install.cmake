# Installation: the program, its sample pictures, a desktop entry that starts the installed program in
# the pictures' folder (it reads them from its working directory), the icon in the hicolor theme, the
# manual page, the copyright file and the changelog (unless TEXSCENE_INSTALL_DOCS is off), the AppStream
# metainfo and the message catalogues.
# The same layout goes into the Debian package (cmake/package.cmake). GNUInstallDirs is included by
# CMakeLists.txt, whose targets compile some of these places in.

# Folders the install creates are rwxr-xr-x whatever the umask, as the files' modes are.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

# Where the program's sample pictures are, in a build tree (installed: compiled in, beside the target
# texscene): named by a file beside the binary (which is in the top of the build folder) that the
# program reads at run time and the install leaves out, so that where the build folder lies is not
# compiled into the program, and the package is the same from any build folder.
file(RELATIVE_PATH texscene_build_tree_pictures ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/assets)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/texscene.pictures CONTENT "${texscene_build_tree_pictures}\n" @ONLY)

# The message catalogues (po/<language>.po), compiled into the build tree's locale/ beside the binary
# and installed under share/locale; the program looks for them relative to its binary's folder.
find_program(TEXSCENE_MSGFMT msgfmt REQUIRED)
file(GLOB TEXSCENE_PO_FILES CONFIGURE_DEPENDS po/*.po)
set(TEXSCENE_CATALOGUES)
foreach(po ${TEXSCENE_PO_FILES})
  get_filename_component(language ${po} NAME_WE)
  set(folder ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES)
  add_custom_command(
    OUTPUT ${folder}/texscene.mo
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${TEXSCENE_MSGFMT} --check -o ${folder}/texscene.mo ${po}
    DEPENDS ${po}
    COMMENT "Compiling the ${language} message catalogue")
  list(APPEND TEXSCENE_CATALOGUES ${folder}/texscene.mo)
  install(FILES ${folder}/texscene.mo DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(texscene_catalogues ALL DEPENDS ${TEXSCENE_CATALOGUES})
# Whatever builds the program builds its catalogues beside it (./test -L …, the sanitizer stage).
add_dependencies(texscene texscene_catalogues)

install(TARGETS texscene RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (`cmake --install --strip`, and the package) also drops the compiler's
# identification, which Debian's strip step removes too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    set(texscene_objcopy \"${CMAKE_OBJCOPY}\")
    set(texscene_installed \"${CMAKE_INSTALL_BINDIR}/texscene\")
  endif()
")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    if(NOT IS_ABSOLUTE "${texscene_installed}")
      set(texscene_installed "${CMAKE_INSTALL_PREFIX}/${texscene_installed}")
    endif()
    get_filename_component(texscene_installed "$ENV{DESTDIR}${texscene_installed}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    execute_process(COMMAND "${texscene_objcopy}" --remove-section=.comment --remove-section=.note
                            "${texscene_installed}" RESULT_VARIABLE texscene_result)
    if(NOT texscene_result EQUAL 0)
      message(FATAL_ERROR "objcopy could not remove the .comment section of ${texscene_installed}")
    endif()
  endif()
]])
install(FILES assets/Wald.jpg assets/baum.png assets/project1.ico DESTINATION ${TEXSCENE_PICTURES_DIR})
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/texscene-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME texscene.png)
endforeach()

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
# Left out for a distribution's packaging, which installs its own (TEXSCENE_INSTALL_DOCS).
if(TEXSCENE_INSTALL_DOCS)
  install(FILES resources/copyright ${TEXSCENE_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The picture types the installed gdk-pixbuf decodes for the program, one a line, asked of the library
# when the build is made (tools/mime_types): the desktop entry's MimeType= and the metainfo's media
# types, so that a desktop's "Open with" offers the program for them. Sanitizer builds: the decoders'
# registry is gdk-pixbuf's, held for the process's life.
set(TEXSCENE_MIME_TYPES ${CMAKE_BINARY_DIR}/mime-types.txt)
add_custom_command(
  OUTPUT ${TEXSCENE_MIME_TYPES}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:texscene_mime_types>
          > ${TEXSCENE_MIME_TYPES}
  DEPENDS texscene_mime_types
  COMMENT "Listing the picture types the installed gdk-pixbuf decodes")

# The AppStream metainfo, which software centres list the program by (its newest release and the
# changelog's newest entry are this version, of one date: tests/release_notes.cmake), with those types.
set(TEXSCENE_METAINFO_SOURCE ${CMAKE_SOURCE_DIR}/resources/org.texscene.texscene.metainfo.xml)
set(TEXSCENE_METAINFO ${CMAKE_BINARY_DIR}/org.texscene.texscene.metainfo.xml)
add_custom_command(
  OUTPUT ${TEXSCENE_METAINFO}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TEXSCENE_METAINFO_SOURCE} -DTYPES=${TEXSCENE_MIME_TYPES}
          -DOUTPUT=${TEXSCENE_METAINFO} -P ${CMAKE_SOURCE_DIR}/cmake/metainfo.cmake
  DEPENDS ${TEXSCENE_METAINFO_SOURCE} ${TEXSCENE_MIME_TYPES} ${CMAKE_SOURCE_DIR}/cmake/metainfo.cmake
  COMMENT "Writing the metainfo with the picture types")
add_custom_target(texscene_desktop_files ALL DEPENDS ${TEXSCENE_MIME_TYPES} ${TEXSCENE_METAINFO})
install(FILES ${TEXSCENE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The entry names the installed binary and the pictures' folder by absolute paths under the prefix
# given at install time (cmake --install --prefix), without DESTDIR, so it is written during the
# install. A relative prefix is taken from the folder the install runs in, as the files' places are.
install(CODE "
  set(texscene_template \"${CMAKE_CURRENT_SOURCE_DIR}/resources/texscene.desktop.in\")
  set(texscene_staging \"${CMAKE_CURRENT_BINARY_DIR}/install-staging/texscene.desktop\")
  set(texscene_program \"${CMAKE_INSTALL_BINDIR}/texscene\")
  set(texscene_pictures \"${TEXSCENE_PICTURES_DIR}\")
  set(texscene_applications \"${CMAKE_INSTALL_DATADIR}/applications\")
  set(texscene_mime_types \"${TEXSCENE_MIME_TYPES}\")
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
  # The picture types it opens ("Open with"), each followed by a semicolon.
  file(STRINGS "${texscene_mime_types}" texscene_types)
  list(JOIN texscene_types ";" TEXSCENE_MIME_TYPES)
  if(TEXSCENE_MIME_TYPES)
    string(APPEND TEXSCENE_MIME_TYPES ";")
  endif()
  configure_file("${texscene_template}" "${texscene_staging}" @ONLY)
  file(INSTALL DESTINATION "${texscene_applications}" TYPE FILE FILES "${texscene_staging}")
]])

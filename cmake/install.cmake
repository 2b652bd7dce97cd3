# Installation: the program, its sample pictures, a desktop entry that starts the program in the
# pictures' folder (it reads them from its working directory), and the icon in the hicolor theme.
include(GNUInstallDirs)

set(TEXSCENE_PICTURES_DIR ${CMAKE_INSTALL_DATADIR}/texscene)

install(TARGETS texscene RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/Wald.jpg assets/baum.png assets/project1.ico DESTINATION ${TEXSCENE_PICTURES_DIR})
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/texscene-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME texscene.png)
endforeach()

# The entry's Path= must name the pictures' folder under the prefix given at install time
# (cmake --install --prefix), without DESTDIR, so the entry is written during the install.
install(CODE "
  set(texscene_template \"${CMAKE_CURRENT_SOURCE_DIR}/resources/texscene.desktop.in\")
  set(texscene_staging \"${CMAKE_CURRENT_BINARY_DIR}/install-staging/texscene.desktop\")
  set(texscene_pictures \"${TEXSCENE_PICTURES_DIR}\")
  set(texscene_applications \"${CMAKE_INSTALL_DATADIR}/applications\")
")
install(CODE [[
  foreach(texscene_dir texscene_pictures texscene_applications)
    if(NOT IS_ABSOLUTE "${${texscene_dir}}")
      set(${texscene_dir} "${CMAKE_INSTALL_PREFIX}/${${texscene_dir}}")
    endif()
  endforeach()
  # Desktop entry values escape backslashes.
  string(REPLACE "\\" "\\\\" TEXSCENE_PICTURES_PATH "${texscene_pictures}")
  configure_file("${texscene_template}" "${texscene_staging}" @ONLY)
  file(INSTALL DESTINATION "${texscene_applications}" TYPE FILE FILES "${texscene_staging}")
]])

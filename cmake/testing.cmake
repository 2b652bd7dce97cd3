# Whether the test suite is configured: CTest's BUILD_TESTING. Given on the command line, it is kept
# (ON fails the configure step when a library of the suite is missing, naming it). Not given, it is ON
# only where everything the suite builds with is installed, so that a build with the program's own
# build dependencies alone (a distribution's, tools/packages' "build" group) configures and builds the
# program with no option.
#
# The suite needs GoogleTest and GoogleMock, XTest and XDamage (the program driver), glvnd's libOpenGL
# and libGLX (the libGL stand-in) and dbus-run-session (the screen reader's test).
# Other tools some tests need are not required: their tests skip where they are missing (the function
# at the end).

# A build folder configured before BUILD_TESTING keeps its choice.
if(DEFINED CACHE{TEXSCENE_TESTS})
  if(NOT DEFINED BUILD_TESTING)
    set(BUILD_TESTING ${TEXSCENE_TESTS} CACHE BOOL "Build the test suite")
  endif()
  unset(TEXSCENE_TESTS CACHE)
endif()

if(NOT DEFINED BUILD_TESTING)
  set(texscene_missing)
  find_package(GTest QUIET)
  if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gmock)
    list(APPEND texscene_missing "GoogleTest and GoogleMock (libgtest-dev, libgmock-dev)")
  endif()
  foreach(module xtst xdamage)
    pkg_check_modules(TEXSCENE_PROBE_${module} QUIET ${module})
    if(NOT TEXSCENE_PROBE_${module}_FOUND)
      list(APPEND texscene_missing "${module} (lib${module}-dev)")
    endif()
  endforeach()
  foreach(library OpenGL GLX)
    find_library(TEXSCENE_PROBE_${library} NAMES ${library})
    if(NOT TEXSCENE_PROBE_${library})
      list(APPEND texscene_missing "lib${library}.so (libopengl-dev, libglx-dev)")
    endif()
  endforeach()
  find_program(TEXSCENE_PROBE_DBUS_RUN_SESSION dbus-run-session)
  if(NOT TEXSCENE_PROBE_DBUS_RUN_SESSION)
    list(APPEND texscene_missing "dbus-run-session (dbus)")
  endif()
  if(texscene_missing)
    list(JOIN texscene_missing ", " texscene_missing)
    message(STATUS "The test suite is left out (-DBUILD_TESTING=ON asks for it): missing ${texscene_missing}")
    set(texscene_testing_default OFF)
  else()
    set(texscene_testing_default ON)
  endif()
  option(BUILD_TESTING "Build the test suite" ${texscene_testing_default})
endif()

# CTest's own module: enable_testing() when BUILD_TESTING is on. Its dashboard targets (Nightly,
# Experimental, ...) are left out: no dashboard takes this project's results.
set_property(GLOBAL PROPERTY CTEST_TARGETS_ADDED 1)
include(CTest)

# The tools some tests need beyond the suite's libraries, which a distribution's builder may not have
# installed: each test that needs one skips with its name where it is missing, and the configure step
# of a tree with the suite names them all here (tests/CMakeLists.txt calls this). gtk2_modules: GTK 2's
# module folder, empty for a GTK 3 build (whose accessibility bridge is built in).
function(texscene_report_missing_test_tools gtk2_modules)
  set(missing)
  foreach(tool "Xephyr|xserver-xephyr" "weston|weston" "Xwayland|xwayland")
    string(REPLACE "|" ";" tool "${tool}")
    list(GET tool 0 program)
    list(GET tool 1 package)
    find_program(TEXSCENE_TOOL_${program} ${program})
    if(NOT TEXSCENE_TOOL_${program})
      list(APPEND missing "${program} (${package})")
    endif()
    # Looked for again at the next configure step: installed meanwhile, it is found.
    unset(TEXSCENE_TOOL_${program} CACHE)
  endforeach()
  execute_process(COMMAND locale -a OUTPUT_VARIABLE locales ERROR_QUIET)
  string(TOLOWER "${locales}" locales)
  foreach(locale de_DE.utf8 fr_FR.utf8 de_DE.iso88591)
    string(TOLOWER "${locale}" wanted)
    if(NOT "\n${locales}" MATCHES "\n${wanted}\n")
      list(APPEND missing "the locale ${locale} (locales-all)")
    endif()
  endforeach()
  if(gtk2_modules)
    foreach(module gail atk-bridge)
      if(NOT EXISTS "${gtk2_modules}/lib${module}.so")
        list(APPEND missing "GTK 2's ${module} module (${gtk2_modules}/lib${module}.so: libgail-common, libatk-adaptor)")
      endif()
    endforeach()
  endif()
  execute_process(COMMAND /usr/bin/python3 -c "import pyatspi" RESULT_VARIABLE no_pyatspi OUTPUT_QUIET ERROR_QUIET)
  if(no_pyatspi)
    list(APPEND missing "pyatspi (python3-pyatspi)")
  endif()
  if(missing)
    list(JOIN missing ", " missing)
    message(STATUS "Tests that need them are skipped, for want of: ${missing}")
  endif()
endfunction()

# The time the package's files carry: SOURCE_DATE_EPOCH as the caller set it, else the time of the
# source tree's last commit, else (a tree outside git, such as a release archive) the date of the
# changelog's newest entry, as Debian's own package builds take it.
# Read by CPack when packaging starts (CPACK_PROJECT_CONFIG_FILE, with CPACK_TEXSCENE_SOURCE_DIR), and
# runnable on its own: cmake -DCPACK_TEXSCENE_SOURCE_DIR=<source> -P package_time.cmake prints the time.
# Packaging also stops here when the build leaves out the copyright file (TEXSCENE_INSTALL_DOCS off).
if(CPACK_GENERATOR AND DEFINED CPACK_TEXSCENE_INSTALL_DOCS AND NOT CPACK_TEXSCENE_INSTALL_DOCS)
  message(FATAL_ERROR "The package needs its copyright file and changelog: configure with "
                      "-DTEXSCENE_INSTALL_DOCS=ON")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(texscene_source "${CPACK_TEXSCENE_SOURCE_DIR}")
  # Only a repository whose top is the source tree itself counts, not one the tree was unpacked into.
  execute_process(COMMAND git -C "${texscene_source}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE texscene_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE texscene_result)
  set(texscene_time "")
  if(texscene_result EQUAL 0 AND texscene_top)
    file(REAL_PATH "${texscene_top}" texscene_top)
    file(REAL_PATH "${texscene_source}" texscene_source_real)
    if(texscene_top STREQUAL texscene_source_real)
      execute_process(COMMAND git -C "${texscene_source}" log -1 --format=%ct
                      OUTPUT_VARIABLE texscene_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(NOT texscene_time MATCHES "^[0-9]+$")
    execute_process(COMMAND dpkg-parsechangelog -l "${texscene_source}/resources/changelog" -S Timestamp
                    OUTPUT_VARIABLE texscene_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE texscene_result)
    if(NOT texscene_result EQUAL 0 OR NOT texscene_time MATCHES "^[0-9]+$")
      message(FATAL_ERROR "No time for the package's files: not in git, and dpkg-parsechangelog could "
                          "not read ${texscene_source}/resources/changelog")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${texscene_time}")
endif()
if(CMAKE_SCRIPT_MODE_FILE AND NOT CPACK_GENERATOR)
  message("$ENV{SOURCE_DATE_EPOCH}")
endif()

# Runs make_assets into a scratch folder and compares every file it writes with the committed one, as
# decoded pixels (compare_pictures):
#   cmake -DTOOL=make_assets -DCOMPARE=compare_pictures -DSOURCE=<source folder> -DWORK=<scratch folder>
#         -P check_assets.cmake
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${TOOL}" "${WORK}" RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_assets failed: ${result}")
endif()
file(GLOB_RECURSE made RELATIVE "${WORK}" "${WORK}/*")
if(NOT made)
  message(FATAL_ERROR "make_assets wrote nothing")
endif()
set(differing "")
foreach(name IN LISTS made)
  execute_process(COMMAND "${COMPARE}" "${WORK}/${name}" "${SOURCE}/${name}" RESULT_VARIABLE same
                  ERROR_VARIABLE reason)
  if(NOT same EQUAL 0)
    list(APPEND differing "${name}")
    message(STATUS "${reason}")
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "these files hold other pixels than make_assets draws now: ${differing}")
endif()
list(LENGTH made count)
message(STATUS "all ${count} files match")

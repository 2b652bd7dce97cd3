# Runs make_assets into a scratch folder and compares every file it writes with the committed one, as
# decoded pixels (compare_pictures):
#   cmake -DTOOL=make_assets -DCOMPARE=compare_pictures -DSOURCE=<source folder> -DWORK=<scratch folder>
#         -P check_assets.cmake
# Exactly where the cairo that make_assets runs with is the release the committed files were drawn with;
# under another release within a tolerance, since cairo's anti-aliasing of the same drawing moves
# between releases (1.18 shades edge pixels of the 1.16 drawings up to 13 levels apart).
set(drawn_with_cairo 1.16)
set(other_cairo_levels 16)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${TOOL}" "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_assets failed: ${result}")
endif()
if(NOT output MATCHES "drawn with cairo ([0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "make_assets did not say which cairo drew the pictures: ${output}")
endif()
set(cairo "${CMAKE_MATCH_1}")
if(cairo VERSION_EQUAL drawn_with_cairo)
  set(within "")
  message(STATUS "cairo ${cairo}, the release the files were drawn with: the pixels must be the same")
else()
  set(within --within ${other_cairo_levels})
  message(STATUS "cairo ${cairo}, not ${drawn_with_cairo} that drew the files: the pixels may differ by "
                 "${other_cairo_levels} levels")
endif()
file(GLOB_RECURSE made RELATIVE "${WORK}" "${WORK}/*")
if(NOT made)
  message(FATAL_ERROR "make_assets wrote nothing")
endif()
set(differing "")
foreach(name IN LISTS made)
  execute_process(COMMAND "${COMPARE}" ${within} "${WORK}/${name}" "${SOURCE}/${name}" RESULT_VARIABLE same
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

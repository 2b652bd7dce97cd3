# Runs make_assets into a scratch folder and compares every file it writes with the committed one, as
# decoded pixels (compare_pictures):
#   cmake -DTOOL=make_assets -DCOMPARE=compare_pictures -DSOURCE=<source folder> -DWORK=<scratch folder>
#         -DARCH=<the compiler's multiarch triplet> -P check_assets.cmake
# Exactly where the cairo that make_assets runs with is the release the committed files were drawn with,
# on the architecture they were drawn on. Elsewhere within compare_pictures' stated tolerance
# (--tolerant): cairo's anti-aliasing of the same drawing moves between releases (1.18 covers some edge
# pixels of the icons up to 10 levels otherwise), a system whose gdk-pixbuf encodes JPEG through another
# encoder (glycin's, on gdk-pixbuf 2.44) writes the forest's colour edges otherwise, and the system
# libraries' arithmetic differs by architecture, not ours (on i386 seven files come out a level apart
# at some pixels; on arm64 and s390x the JPEG). The bounds are the share of pixels
# more than some levels apart and the mean difference, on colour premultiplied by alpha (a JPEG: on
# luma, and chroma over 2 x 2 blocks); they stay far below what moving a shape or changing a colour does.
set(drawn_with_cairo 1.16)
set(drawn_on x86_64-linux-gnu)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${TOOL}" "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_assets failed: ${result}")
endif()
if(NOT output MATCHES "drawn with cairo ([0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "make_assets did not say which cairo drew the pictures: ${output}")
endif()
set(cairo "${CMAKE_MATCH_1}")
if(NOT ARCH STREQUAL drawn_on)
  set(tolerant --tolerant)
  message(STATUS "built for ${ARCH}, not ${drawn_on} that drew the files: the pixels must be within the "
                 "tolerance for another architecture's libraries")
elseif(cairo VERSION_EQUAL drawn_with_cairo)
  set(tolerant "")
  message(STATUS "cairo ${cairo} on ${ARCH}, the release and architecture the files were drawn with: "
                 "the pixels must be the same")
else()
  set(tolerant --tolerant)
  message(STATUS "cairo ${cairo}, not ${drawn_with_cairo} that drew the files: the pixels must be within "
                 "the tolerance for another cairo and JPEG encoder")
endif()
file(GLOB_RECURSE made RELATIVE "${WORK}" "${WORK}/*")
if(NOT made)
  message(FATAL_ERROR "make_assets wrote nothing")
endif()
set(differing "")
foreach(name IN LISTS made)
  execute_process(COMMAND "${COMPARE}" ${tolerant} "${WORK}/${name}" "${SOURCE}/${name}" RESULT_VARIABLE same
                  OUTPUT_VARIABLE measures ERROR_VARIABLE reason)
  # One line for each picture or icon entry.
  string(REPLACE "\n" ";" measures "${measures}")
  foreach(line IN LISTS measures)
    if(line)
      message(STATUS "${line}")
    endif()
  endforeach()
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

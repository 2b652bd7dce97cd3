# Runs leak_check (the sanitizer build's) with the suppressions the suite runs under (./test): what
# Mesa keeps or loses must stay out of the report, and each block the program leaks on purpose (its
# own, and those Mesa and Xlib allocated for it) must be in it, and nothing else.
# cmake -DPROGRAM=<leak_check> -DASAN_SUPPRESSIONS=<asan.supp> -DLSAN_SUPPRESSIONS=<lsan.supp>
#       -P leak_reported.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env
          ASAN_OPTIONS=detect_leaks=1:symbolize=0:suppressions=${ASAN_SUPPRESSIONS}
          LSAN_OPTIONS=suppressions=${LSAN_SUPPRESSIONS}:print_suppressions=0
          ${PROGRAM}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REGEX MATCHALL "leaked [0-9]+ bytes \\([^)]*\\)" leaks "${output}")
list(LENGTH leaks count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "leak_check did not get to its three leaks (status ${status}):\n${output}${errors}")
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "LeakSanitizer let leaks of ours pass under the suppressions:\n${output}${errors}")
endif()
set(total 0)
foreach(leak ${leaks})
  string(REGEX MATCH "leaked ([0-9]+) bytes \\(([^)]*)\\)" _ "${leak}")
  set(size ${CMAKE_MATCH_1})
  set(what "${CMAKE_MATCH_2}")
  math(EXPR total "${total} + ${size}")
  if(NOT errors MATCHES "Direct leak of ${size} byte\\(s\\) in 1 object\\(s\\)")
    message(FATAL_ERROR "the report lacks ${what}, ${size} bytes:\n${errors}")
  endif()
endforeach()
# The report's summary counts every leak it shows: ours alone.
set(summary "SUMMARY: [A-Za-z]+Sanitizer: ${total} byte\\(s\\) leaked in ${count} allocation\\(s\\)")
if(NOT errors MATCHES "${summary}")
  message(FATAL_ERROR "expected the report to hold our ${count} blocks, ${total} bytes, and nothing else:\n"
                      "${errors}")
endif()

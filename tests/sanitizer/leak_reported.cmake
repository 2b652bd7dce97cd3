# Runs leak_check (the sanitizer build's) with the suppressions the suite runs under (./test): what
# Mesa's driver keeps or loses must stay out of the report, and the one block the program leaks on
# purpose must be in it, alone.
# cmake -DPROGRAM=<leak_check> -DASAN_SUPPRESSIONS=<asan.supp> -DLSAN_SUPPRESSIONS=<lsan.supp>
#       -P leak_reported.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env
          ASAN_OPTIONS=detect_leaks=1:symbolize=0:suppressions=${ASAN_SUPPRESSIONS}
          LSAN_OPTIONS=suppressions=${LSAN_SUPPRESSIONS}:print_suppressions=0
          ${PROGRAM}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REGEX MATCH "leaked ([0-9]+) bytes" line "${output}")
if(NOT line)
  message(FATAL_ERROR "leak_check did not get to its leak (status ${status}):\n${output}${errors}")
endif()
set(size ${CMAKE_MATCH_1})
if(status EQUAL 0)
  message(FATAL_ERROR "LeakSanitizer let a leak of ${size} bytes pass under the suppressions:\n${errors}")
endif()
# The report's summary counts every leak it shows: ours alone.
if(NOT errors MATCHES "Direct leak of ${size} byte\\(s\\) in 1 object\\(s\\)"
   OR NOT errors MATCHES "SUMMARY: [A-Za-z]+Sanitizer: ${size} byte\\(s\\) leaked in 1 allocation\\(s\\)")
  message(FATAL_ERROR "expected the report to hold the ${size}-byte block and nothing else:\n${errors}")
endif()

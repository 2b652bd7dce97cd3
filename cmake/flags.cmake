# The compiler and linker flags, in two bundles (INTERFACE targets). Every target links one, PRIVATE:
#   texscene_code  the program's own code: its libraries, the program, the fuzz targets. The warnings,
#                  and one of:
#                    optimised builds: Debian's hardening (cmake/hardening.cmake);
#                    TEXSCENE_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer, at -O1;
#                    TEXSCENE_FUZZ: clang's coverage for libFuzzer and the same sanitizers.
#   texscene_tool  the tests, the program driver, the tools and the benchmarks. The warnings, -Og with
#                  line tables, lld where installed, and with TEXSCENE_SANITIZE the sanitizers' runtime
#                  only: their code is not instrumented, so that their objects are the same as in the
#                  plain build and come from the compiler cache (./test).
# Two target properties change texscene_tool for the target that sets them (a folder's targets when
# set on the folder):
#   TEXSCENE_OPTIMIZED    the build type's optimisation instead of -Og: the benchmarks, which measure,
#                         and the libraries that run inside the program they measure
#   TEXSCENE_UNSANITIZED  no sanitizers' runtime: what stands in for a system library or program, which
#                         is not instrumented either
# Warnings are errors only when asked for (TEXSCENE_WERROR), never because of the environment.
include(CheckLinkerFlag)
define_property(TARGET PROPERTY TEXSCENE_OPTIMIZED INHERITED)
define_property(DIRECTORY PROPERTY TEXSCENE_OPTIMIZED INHERITED)
define_property(TARGET PROPERTY TEXSCENE_UNSANITIZED)

add_library(texscene_code INTERFACE)
add_library(texscene_tool INTERFACE)
foreach(bundle texscene_code texscene_tool)
  target_compile_options(${bundle} INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${TEXSCENE_WERROR}>:-Werror>)
endforeach()
# The tests and tools link with lld where it is installed (./test installs it): two and a half times
# as fast as the default linker, for some seventy links a run. The program links as it always has.
check_linker_flag(CXX -fuse-ld=lld TEXSCENE_LINKER_LLD)
if(TEXSCENE_LINKER_LLD)
  target_link_options(texscene_tool INTERFACE -fuse-ld=lld)
endif()

if(TEXSCENE_SANITIZE)
  target_compile_options(texscene_code INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
  # -O1 after the build type's level, as AddressSanitizer advises for instrumented code: a third less
  # time to compile than -O2 (the platform's larger unity file: 6.9 s against 10.9 s), and the toolkit
  # and Mesa, not our code, take the time of a run.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(texscene_code INTERFACE -O1)
  endif()
  # NOTE: GCC's object-size warnings misfire on instrumented code (bounds it derives from impossible paths).
  target_compile_options(texscene_code INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-overflow>
                                                 $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds>)
  # The runtime's default options, the resident GL driver, the GLX set-up of every display opened and
  # GDK's native windows made with the leak check looking away (tests/sanitizer/, with the rest of the
  # sanitizer runs' support), built into every executable that takes the sanitizers (program, tests,
  # tools); libraries do not carry them. The executable's XOpenDisplay takes the place of Xlib's: exported.
  set(sanitizer_support ${CMAKE_SOURCE_DIR}/tests/sanitizer)
  add_library(texscene_sanitizer_options OBJECT ${sanitizer_support}/default_options.cpp
                                                ${sanitizer_support}/resident_gl_driver.cpp
                                                ${sanitizer_support}/glx_display_setup.cpp
                                                ${sanitizer_support}/native_window_setup.cpp)
  target_link_libraries(texscene_sanitizer_options PRIVATE texscene_code)
  set(executable "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  set(runtime "$<NOT:$<BOOL:$<TARGET_PROPERTY:TEXSCENE_UNSANITIZED>>>")
  foreach(bundle texscene_code texscene_tool)
    target_link_options(${bundle} INTERFACE $<${runtime}:-fsanitize=address,undefined>
                                            $<$<AND:${runtime},${executable}>:LINKER:--export-dynamic-symbol=XOpenDisplay>)
    target_link_libraries(${bundle} INTERFACE
      $<$<AND:${runtime},${executable}>:$<TARGET_OBJECTS:texscene_sanitizer_options>>)
  endforeach()
endif()

if(TEXSCENE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TEXSCENE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(texscene_code INTERFACE -fsanitize=fuzzer-no-link ${FUZZ_SANITIZERS})
  target_link_options(texscene_code INTERFACE ${FUZZ_SANITIZERS})
endif()

# Optimised builds of the program hardened (not the sanitizer and fuzzing builds).
include(${CMAKE_CURRENT_LIST_DIR}/hardening.cmake)

# The tests' and tools' own code is compiled for debugging (-Og, after the build type's -O2), not for
# speed: it does little work itself, waits on the program most of the time, and compiled with -O2 took
# twice the processor time (the program driver: 7.6 s against 3.6 s). Its debugging information is
# line tables (-g1: where a failure happened, without variables); a Debug build has all of it. The
# program's libraries they link, and the programs they start, keep the build type's flags.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_options(texscene_tool INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:TEXSCENE_OPTIMIZED>>>:-Og $<$<CONFIG:RelWithDebInfo>:-g1>>)
endif()

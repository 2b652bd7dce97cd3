# texscene_hardening: the flags Debian's hardening builds with, for Release builds of the program.
# Linked PRIVATE to every library compiled into the program and to the program itself, so all of its
# code is built alike. Sanitizer and fuzzing builds get none of it: they instrument the code their own
# way, and fortified calls hide faults from AddressSanitizer.
#   -D_FORTIFY_SOURCE=2        checked variants of the C library's string and memory functions (needs
#                              optimisation, which Release has)
#   -fstack-protector-strong   a canary in every function with a local array or an address taken
#   -fstack-clash-protection   stack growth probed page by page
#   -fcf-protection            x86 control-flow enforcement (indirect branch tracking, shadow stack)
#   PIE, -z relro, -z now      position-independent executable; relocations resolved at start-up, then
#                              made read-only
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

add_library(texscene_hardening INTERFACE)

if(NOT TEXSCENE_SANITIZE AND NOT TEXSCENE_FUZZ)
  set(TEXSCENE_HARDENING_FLAGS -fstack-protector-strong -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    list(APPEND TEXSCENE_HARDENING_FLAGS -fcf-protection)
  endif()
  foreach(flag ${TEXSCENE_HARDENING_FLAGS})
    string(MAKE_C_IDENTIFIER "TEXSCENE_CXX_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(NOT ${supported})
      message(FATAL_ERROR "The compiler does not take ${flag}, which Release builds of texscene use")
    endif()
  endforeach()
  target_compile_definitions(texscene_hardening INTERFACE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
  target_compile_options(texscene_hardening INTERFACE $<$<CONFIG:Release>:${TEXSCENE_HARDENING_FLAGS}>)
  target_link_options(texscene_hardening INTERFACE $<$<CONFIG:Release>:LINKER:-z,relro LINKER:-z,now>)

  # PIE by the toolchain's own flags, for the libraries too (POSITION_INDEPENDENT_CODE would compile
  # them as shared-library code, -fPIC, which gives up inlining across functions that could be
  # interposed).
  check_pie_supported(LANGUAGES CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "The toolchain cannot link a position-independent executable")
  endif()
  target_compile_options(texscene_hardening INTERFACE $<$<CONFIG:Release>:${CMAKE_CXX_COMPILE_OPTIONS_PIE}>)
  target_link_options(texscene_hardening INTERFACE $<$<CONFIG:Release>:${CMAKE_CXX_LINK_OPTIONS_PIE}>)
endif()

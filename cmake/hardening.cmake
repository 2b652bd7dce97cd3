# The flags Debian's hardening builds with, for Release builds of the program: added to texscene_code
# (cmake/flags.cmake, which must be defined first), the bundle every library compiled into the program
# and the program itself link, so all of its code is built alike. Sanitizer and fuzzing builds get none
# of it: they instrument the code their own way, and fortified calls hide faults from AddressSanitizer.
#   -D_FORTIFY_SOURCE=2        checked variants of the C library's string and memory functions (needs
#                              optimisation, which Release has)
#   -fstack-protector-strong   a canary in every function with a local array or an address taken
#   -fstack-clash-protection   stack growth probed page by page
#   -fcf-protection            x86 control-flow enforcement (indirect branch tracking, shadow stack)
#   PIE, -z relro, -z now      position-independent executable; relocations resolved at start-up, then
#                              made read-only
# Each is added only where the build does not already decide it: a distribution's CXXFLAGS and
# LDFLAGS (or its compiler's own defaults, as with _FORTIFY_SOURCE) come first and are never
# contradicted or redefined, and a flag the compiler or linker does not take is left out with a note.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Whether the flags the build already has for Release match `pattern` (a regular expression over
# whole flags; CMAKE_CXX_FLAGS holds CXXFLAGS, CMAKE_EXE_LINKER_FLAGS holds LDFLAGS).
function(texscene_flags_have result pattern)
  string(JOIN " " flags ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE} ${CMAKE_EXE_LINKER_FLAGS}
         ${CMAKE_EXE_LINKER_FLAGS_RELEASE})
  if(" ${flags} " MATCHES "[ ,](${pattern})[ ,=]")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Adds the compiler flag `flag` unless the build's flags match `pattern` (the flag, its opposite or
# another level of it) or the compiler does not take it.
function(texscene_harden_compile flag pattern)
  texscene_flags_have(given "${pattern}")
  if(given)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "TEXSCENE_CXX_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    target_compile_options(texscene_code INTERFACE $<$<CONFIG:Release>:${flag}>)
  else()
    set_property(GLOBAL APPEND PROPERTY TEXSCENE_HARDENING_SKIPPED ${flag})
  endif()
endfunction()

# Adds the linker's `-z keyword` unless the build's flags match `pattern` or the linker does not take it.
function(texscene_harden_link keyword pattern)
  texscene_flags_have(given "${pattern}")
  if(given)
    return()
  endif()
  check_linker_flag(CXX LINKER:-z,${keyword} TEXSCENE_LINKER_HAS_Z_${keyword})
  if(TEXSCENE_LINKER_HAS_Z_${keyword})
    target_link_options(texscene_code INTERFACE $<$<CONFIG:Release>:LINKER:-z,${keyword}>)
  else()
    set_property(GLOBAL APPEND PROPERTY TEXSCENE_HARDENING_SKIPPED "-z ${keyword}")
  endif()
endfunction()

if(NOT TEXSCENE_SANITIZE AND NOT TEXSCENE_FUZZ)
  # _FORTIFY_SOURCE: kept as the flags or the compiler define it (Fedora, Arch and Ubuntu give 3;
  # Ubuntu's compiler defines it itself), added only where it is not defined at all.
  # The answer is kept per set of flags, so that a build folder given other flags asks again.
  string(MD5 texscene_flags_key "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE}")
  string(SUBSTRING ${texscene_flags_key} 0 12 texscene_flags_key)
  set(CMAKE_REQUIRED_FLAGS "${CMAKE_CXX_FLAGS_RELEASE}")
  check_cxx_source_compiles([[
    #include <cstring>
    #ifndef _FORTIFY_SOURCE
    #error not defined
    #endif
    int main() { return 0; }]] TEXSCENE_FORTIFY_SOURCE_DEFINED_${texscene_flags_key})
  unset(CMAKE_REQUIRED_FLAGS)
  texscene_flags_have(texscene_fortify_given "-[DU] ?_FORTIFY_SOURCE")
  if(NOT TEXSCENE_FORTIFY_SOURCE_DEFINED_${texscene_flags_key} AND NOT texscene_fortify_given)
    target_compile_definitions(texscene_code INTERFACE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
  endif()

  texscene_harden_compile(-fstack-protector-strong "-f(no-)?stack-protector(-[a-z]+)?")
  texscene_harden_compile(-fstack-clash-protection "-f(no-)?stack-clash-protection")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    texscene_harden_compile(-fcf-protection "-fcf-protection(=[a-z]+)?")
  endif()
  texscene_harden_link(relro "(-Wl,)?-z[ ,]?(no)?relro")
  texscene_harden_link(now "(-Wl,)?-z[ ,]?(now|lazy)")

  # PIE by the toolchain's own flags, for the libraries too (POSITION_INDEPENDENT_CODE would compile
  # them as shared-library code, -fPIC, which gives up inlining across functions that could be
  # interposed); not where the build's flags choose (-no-pie, -fno-PIE, -fPIE, -pie).
  texscene_flags_have(given "-(no-)?pie|-f(no-)?(PIE|pie)")
  if(NOT given)
    check_pie_supported(OUTPUT_VARIABLE texscene_pie_output LANGUAGES CXX)
    if(CMAKE_CXX_LINK_PIE_SUPPORTED)
      target_compile_options(texscene_code INTERFACE $<$<CONFIG:Release>:${CMAKE_CXX_COMPILE_OPTIONS_PIE}>)
      target_link_options(texscene_code INTERFACE $<$<CONFIG:Release>:${CMAKE_CXX_LINK_OPTIONS_PIE}>)
    else()
      set_property(GLOBAL APPEND PROPERTY TEXSCENE_HARDENING_SKIPPED PIE)
    endif()
  endif()

  get_property(texscene_skipped GLOBAL PROPERTY TEXSCENE_HARDENING_SKIPPED)
  if(texscene_skipped)
    list(JOIN texscene_skipped ", " texscene_skipped_text)
    message(STATUS "Hardening: the toolchain does not take ${texscene_skipped_text}; Release builds go without")
  endif()
endif()

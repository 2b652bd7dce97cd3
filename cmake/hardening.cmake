# The flags Debian's hardening builds with, for every optimised build of the program: added to
# texscene_code (cmake/flags.cmake, which must be defined first), the bundle every library compiled
# into the program and the program itself link, so all of its code is built alike. Sanitizer and
# fuzzing builds get none of it: they instrument the code their own way, and fortified calls hide
# faults from AddressSanitizer.
#   -D_FORTIFY_SOURCE=2        checked variants of the C library's string and memory functions (needs
#                              optimisation: the C library warns and checks nothing without it)
#   -fstack-protector-strong   a canary in every function with a local array or an address taken
#   -fstack-clash-protection   stack growth probed page by page
#   -fcf-protection            x86 control-flow enforcement (indirect branch tracking, shadow stack)
#   PIE, -z relro, -z now      position-independent executable; relocations resolved at start-up, then
#                              made read-only
# Optimised builds are the build types whose flags optimise: Release, RelWithDebInfo (the default here,
# and many distributions' own), MinSizeRel, and a distribution's own build type (Debian's None) when
# its CXXFLAGS optimise. A Debug build, made for a debugger, is left as it is.
# Each is added only where the build does not already decide it: a distribution's CXXFLAGS and
# LDFLAGS (or its compiler's own defaults, as with _FORTIFY_SOURCE) come first and are never
# contradicted or redefined, and a flag the compiler or linker does not take is left out with a note.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

# The build types (configurations) hardened: the one built (every one a multi-configuration generator
# offers) whose flags optimise, as the compiler itself tells (__OPTIMIZE__). The answer is kept per set
# of flags, so that a build folder given other flags asks again.
set(texscene_hardened_configs)
set(texscene_hardened_flags)
if(CMAKE_CONFIGURATION_TYPES)
  set(texscene_configs ${CMAKE_CONFIGURATION_TYPES})
else()
  set(texscene_configs "${CMAKE_BUILD_TYPE}")
endif()
foreach(texscene_config ${texscene_configs})
  string(TOUPPER "${texscene_config}" texscene_config_upper)
  set(texscene_config_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${texscene_config_upper}}")
  string(MD5 texscene_flags_key "${texscene_config_flags}")
  string(SUBSTRING ${texscene_flags_key} 0 12 texscene_flags_key)
  set(CMAKE_REQUIRED_FLAGS "${CMAKE_CXX_FLAGS_${texscene_config_upper}}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #ifndef __OPTIMIZE__
    #error not optimised
    #endif
    int main() { return 0; }]] TEXSCENE_OPTIMISED_${texscene_flags_key})
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_QUIET)
  if(TEXSCENE_OPTIMISED_${texscene_flags_key})
    list(APPEND texscene_hardened_configs "${texscene_config}")
    string(APPEND texscene_hardened_flags " ${CMAKE_CXX_FLAGS_${texscene_config_upper}}"
           " ${CMAKE_EXE_LINKER_FLAGS_${texscene_config_upper}}")
  endif()
endforeach()
# A generator expression true in the hardened configurations.
list(JOIN texscene_hardened_configs "," texscene_hardened_list)
set(texscene_hardened "$<CONFIG:${texscene_hardened_list}>")

# Whether the flags the build already has for the hardened configurations match `pattern` (a regular
# expression over whole flags; CMAKE_CXX_FLAGS holds CXXFLAGS, CMAKE_EXE_LINKER_FLAGS holds LDFLAGS).
function(texscene_flags_have result pattern)
  string(JOIN " " flags ${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS} ${texscene_hardened_flags})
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
    target_compile_options(texscene_code INTERFACE $<${texscene_hardened}:${flag}>)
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
    target_link_options(texscene_code INTERFACE $<${texscene_hardened}:LINKER:-z,${keyword}>)
  else()
    set_property(GLOBAL APPEND PROPERTY TEXSCENE_HARDENING_SKIPPED "-z ${keyword}")
  endif()
endfunction()

if(NOT TEXSCENE_SANITIZE AND NOT TEXSCENE_FUZZ AND texscene_hardened_configs)
  # _FORTIFY_SOURCE: kept as the flags or the compiler define it (Fedora, Arch and Ubuntu give 3;
  # Ubuntu's compiler defines it itself), added only where it is not defined at all.
  string(MD5 texscene_flags_key "${CMAKE_CXX_FLAGS} ${texscene_hardened_flags}")
  string(SUBSTRING ${texscene_flags_key} 0 12 texscene_flags_key)
  set(CMAKE_REQUIRED_FLAGS "${texscene_hardened_flags}")
  check_cxx_source_compiles([[
    #include <cstring>
    #ifndef _FORTIFY_SOURCE
    #error not defined
    #endif
    int main() { return 0; }]] TEXSCENE_FORTIFY_SOURCE_DEFINED_${texscene_flags_key})
  unset(CMAKE_REQUIRED_FLAGS)
  texscene_flags_have(texscene_fortify_given "-[DU] ?_FORTIFY_SOURCE")
  if(NOT TEXSCENE_FORTIFY_SOURCE_DEFINED_${texscene_flags_key} AND NOT texscene_fortify_given)
    target_compile_definitions(texscene_code INTERFACE $<${texscene_hardened}:_FORTIFY_SOURCE=2>)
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
      target_compile_options(texscene_code INTERFACE $<${texscene_hardened}:${CMAKE_CXX_COMPILE_OPTIONS_PIE}>)
      target_link_options(texscene_code INTERFACE $<${texscene_hardened}:${CMAKE_CXX_LINK_OPTIONS_PIE}>)
    else()
      set_property(GLOBAL APPEND PROPERTY TEXSCENE_HARDENING_SKIPPED PIE)
    endif()
  endif()

  get_property(texscene_skipped GLOBAL PROPERTY TEXSCENE_HARDENING_SKIPPED)
  if(texscene_skipped)
    list(JOIN texscene_skipped ", " texscene_skipped_text)
    message(STATUS "Hardening: the toolchain does not take ${texscene_skipped_text}; optimised builds go without")
  endif()
endif()

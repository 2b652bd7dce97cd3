#!/usr/bin/env bash
# The hardening an optimised build adds (cmake/hardening.cmake), under the flags and compilers a
# distribution may bring: each flag is added where the build has not chosen it and the compiler or
# linker takes it, never over the build's own choice (no redefinition of _FORTIFY_SOURCE, whether the
# flags or the compiler itself define it), and a flag the compiler lacks is left out with a note
# instead of stopping the configure step. Builds tests/package/hardening/ (one file) once a case.
# Usage: hardening_check.sh <source tree> <work folder>
set -euo pipefail
source=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL ($case): $*" >&2
  failures=$((failures + 1))
}

# Compilers of one fault each, around the system's own: one that does not take
# -fstack-clash-protection (as a compiler before it had it), one that defines _FORTIFY_SOURCE itself
# (as Ubuntu's does).
compiler=$(command -v c++)
cat >"$work/no-clash-c++" <<SCRIPT
#!/bin/sh
for argument; do
  if [ "\$argument" = -fstack-clash-protection ]; then
    echo "c++: error: unrecognized command-line option '-fstack-clash-protection'" >&2
    exit 1
  fi
done
exec $compiler "\$@"
SCRIPT
cat >"$work/fortifying-c++" <<SCRIPT
#!/bin/sh
exec $compiler -D_FORTIFY_SOURCE=3 "\$@"
SCRIPT
chmod +x "$work/no-clash-c++" "$work/fortifying-c++"

x86=$(uname -m | grep -qE '^(x86_64|i.86)$' && echo 1 || echo 0)
# Configures and builds the probe for the build type $build_type (Release unless a case says otherwise) with
# the given environment (VAR=value ...) and nothing of this one's: the flags and compiler a build runs
# under (dpkg-buildflags exported, a distribution's CXX) are cleared first, so each case has only its
# own. Sets $commands to the compile and link commands, $log to what the configure step and the build
# printed.
build_case() {
  local dir="$work/$case"
  if ! env -u CXX -u CXXFLAGS -u CPPFLAGS -u CFLAGS -u LDFLAGS "$@" \
    cmake -S "$source/tests/package/hardening" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${build_type:-Release}" \
    -DTEXSCENE_SOURCE_DIR="$source" >"$dir.log" 2>&1 || ! cmake --build "$dir" >>"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    fail "the probe did not configure or build"
    commands="" log=""
    return
  fi
  commands=$(ninja -C "$dir" -t commands probe)
  log=$(cat "$dir.log")
}
has() { grep -qE -- "(^| )$1( |$)" <<<"$commands"; }
# How often the compile command has the flag.
count() { grep -E -- " -c " <<<"$commands" | grep -oE -- "(^| )$1( |$)" | wc -l; }
expect_all() {
  has -D_FORTIFY_SOURCE=2 || fail "no -D_FORTIFY_SOURCE=2"
  for flag in "$@"; do has "$flag" || fail "no $flag in: $commands"; done
}
no_warning() {
  if grep -E "warning|redefined" <<<"$log" >&2; then fail "the build warns"; fi
}

case=defaults
build_case
expect_all -fstack-protector-strong -fstack-clash-protection -fPIE -pie -Wl,-z,relro -Wl,-z,now
[ "$x86" = 0 ] || has -fcf-protection || fail "no -fcf-protection"
no_warning

# The level Fedora, Arch and Ubuntu give: kept, not redefined.
case=fortify-3-in-cxxflags
build_case CXXFLAGS=-D_FORTIFY_SOURCE=3
has -D_FORTIFY_SOURCE=2 && fail "-D_FORTIFY_SOURCE=2 added over the flags' 3"
[ "$(count -D_FORTIFY_SOURCE=3)" = 1 ] || fail "the flags' -D_FORTIFY_SOURCE=3 is gone"
has -fstack-protector-strong || fail "the other flags are gone too"
no_warning

case=fortify-by-the-compiler
build_case CXX="$work/fortifying-c++"
has -D_FORTIFY_SOURCE=2 && fail "-D_FORTIFY_SOURCE=2 added where the compiler defines it"
no_warning

# The build's own choices, the opposite of ours: kept, and ours not added beside them.
case=choices-of-the-build
build_case CXXFLAGS="-fno-stack-protector -fstack-clash-protection -fcf-protection=none -U_FORTIFY_SOURCE -fno-PIE" \
  LDFLAGS="-Wl,-z,norelro -Wl,-z,lazy -no-pie"
for flag in -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection -fPIE -pie -Wl,-z,relro -Wl,-z,now; do
  has "$flag" && fail "$flag added over the build's own choice"
done
[ "$(count -fstack-clash-protection)" = 1 ] || fail "-fstack-clash-protection given twice"
no_warning

case=compiler-without-a-flag
build_case CXX="$work/no-clash-c++"
has -fstack-clash-protection && fail "-fstack-clash-protection added although the compiler refuses it"
expect_all -fstack-protector-strong -fPIE -Wl,-z,now
grep -q "^-- Hardening: the toolchain does not take -fstack-clash-protection; optimised builds go without" \
  <<<"$log" || fail "no note of the flag left out: $log"

# Every optimised build type, not Release alone; a distribution's own type (Debian's None) by whether
# its flags optimise. A build that does not optimise gets none of it (and _FORTIFY_SOURCE would only
# make the C library warn there).
for build_type in RelWithDebInfo MinSizeRel None; do
  case=optimised-$build_type
  build_case CXXFLAGS=-O2
  expect_all -fstack-protector-strong -fstack-clash-protection -fPIE -pie -Wl,-z,relro -Wl,-z,now
  no_warning
done
for build_type in Debug None; do
  case=not-optimised-$build_type
  build_case
  for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -Wl,-z,now; do
    has "$flag" && fail "$flag in a build that does not optimise"
  done
  no_warning
done
build_type=

# Debian's own flags as its packaging passes them (dpkg-buildflags, CPPFLAGS in CXXFLAGS as debhelper
# adds them, build type None): theirs kept once each, ours added only where they have none.
if command -v dpkg-buildflags >/dev/null; then
  case=dpkg-buildflags
  build_type=None
  build_case CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
  build_type=
  [ "$(count "-D_FORTIFY_SOURCE=[0-9]")" = 1 ] || fail "_FORTIFY_SOURCE not defined once"
  [ "$(count -fstack-protector-strong)" = 1 ] || fail "-fstack-protector-strong not given once"
  for flag in -fstack-clash-protection -Wl,-z,relro -Wl,-z,now; do has "$flag" || fail "no $flag"; done
  no_warning
fi

[ "$failures" = 0 ] && echo "hardening: every case as expected"
[ "$failures" = 0 ]

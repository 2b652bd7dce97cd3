#!/usr/bin/env bash
# Makes the Debian package of the source tree's last commit as a distribution would: from two clones
# configured for Release with no other option than the toolkit back end, where pkg-config and CMake
# cannot find GoogleTest, XTest or XDamage (unless the toolkit requires them), so the package builds with
# the program's own libraries only and the test suite is left
# out by itself (BUILD_TESTING's default); with CI set in the environment, as hosted CI has it, which
# must not make warnings errors (package_test reads the compile commands). The second differs from
# the first in all a reproducible build may not depend on: the clone's folder (other names, another
# depth), the build folder (beside the clone, at another depth, instead of inside it), the umask (077
# against 022: files and folders without any mode for others), the time zone and the time of the build.
# The two .debs must be byte-identical, and hold no folder or file of a mode other than 0755 or 0644.
# package_test then checks the first one. The first step also checks where the package's time comes
# from. Both are built with the toolkit back end of the build tree the test runs from
# (-DTEXSCENE_TOOLKIT, the one option given), and their configure steps must say they took it.
# Outside a git checkout every step is skipped (status 77) with the reason.
# Usage: build_packages.sh <source tree> <work folder> first|second|compare [gtk2|gtk3]
#   first, second: make that package (the two are independent, and may run at the same time), with
#     that toolkit back end
#   compare: compare the two packages made
set -euo pipefail
source=$(realpath "$1")
work=$2
step=$3
toolkit=${4:-}
unset SOURCE_DATE_EPOCH

# fail; outside a git checkout (a release archive) there is no commit to package: each step is
# skipped, and says why in skipped beside its package, where package_test finds it.
. "$(dirname "$0")/checkout.sh"
if [ "$step" = compare ]; then
  if [ -f "$work/first/skipped" ] || [ -f "$work/second/skipped" ]; then
    echo "skipped: the packages were not made: $(cat "$work/first/skipped" "$work/second/skipped" 2>/dev/null | head -1)"
    exit 77
  fi
elif [ "$step" = first ] || [ "$step" = second ]; then
  rm -rf "${work:?}/$step"
  require_checkout "$source" "$work/$step/skipped"
  commit=$(git -C "$source" rev-parse --verify -q HEAD)
fi
deb=texscene_$(sed -n 's/^project(texscene VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")_$(dpkg --print-architecture).deb
first="$work/first/texscene/build/$deb"
second="$work/second/other/b/r/$deb"

if [ "$step" = compare ]; then
  [ -f "$first" ] && [ -f "$second" ] || fail "the packages to compare are not there: $first, $second"
  [ "$(cat "$work/first/commit")" = "$(cat "$work/second/commit")" ] ||
    fail "the two packages are of different commits: a commit came between their builds"
  commit=$(cat "$work/first/commit")
  if ! cmp "$first" "$second"; then
    for member in $(ar t "$first"); do
      cmp -s <(ar p "$first" "$member") <(ar p "$second" "$member") || echo "differs: $member" >&2
    done
    diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") >&2 || true
    fail "two packages of commit $commit differ"
  fi
  echo "Two packages of commit $commit are identical: $(sha256sum <"$first" | cut -d' ' -f1)"
  # Modes, whatever the umask was: folders 0755, files 0644 or 0755 (the program), in the data archive
  # and in the control archive.
  for member in data.tar.gz control.tar.gz; do
    odd=$(ar p "$second" "$member" | tar -tvzf - | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/')
    [ -z "$odd" ] || fail "$member of the package built under umask 077 has other modes: $odd"
  done
  echo "Modes in the package built under umask 077:" \
    $(ar p "$second" data.tar.gz | tar -tvzf - | awk '{ print $1 }' | sort | uniq -c)
  exit 0
fi
[ "$step" = first ] || [ "$step" = second ] || fail "no such step: $step (first, second or compare)"
[[ $toolkit =~ ^gtk[23]$ ]] || fail "no toolkit back end given for the $step package (gtk2 or gtk3): '$toolkit'"

echo "Packaging commit $commit ($step package, the ${toolkit/gtk/GTK } back end)"
if ! git -C "$source" diff --quiet HEAD --; then
  echo "note: the working tree has uncommitted changes; the packages hold the commit only"
fi
rm -rf "${work:?}/$step"
mkdir -p "$work/$step"
echo "$commit" >"$work/$step/commit"

if [ "$step" = first ]; then
  # --- The time of the package's files ------------------------------------------------------------
  time_of() { cmake -DCPACK_TEXSCENE_SOURCE_DIR="$1" -P "$source/cmake/package_time.cmake" 2>&1; }
  commit_time=$(git -C "$source" log -1 --format=%ct)
  [ "$(time_of "$source")" = "$commit_time" ] || fail "in git, the time is not the last commit's ($commit_time)"
  [ "$(SOURCE_DATE_EPOCH=1234567890 time_of "$source")" = 1234567890 ] || fail "a given SOURCE_DATE_EPOCH is not kept"
  mkdir "$work/first/export"
  git -C "$source" archive "$commit" | tar -x -C "$work/first/export"
  changelog_time=$(dpkg-parsechangelog -l "$source/resources/changelog" -S Timestamp)
  [ "$(time_of "$work/first/export")" = "$changelog_time" ] ||
    fail "outside git, the time is not the changelog's newest entry ($changelog_time)"
fi

# --- A pkg-config search path without the test tools' libraries -----------------------------------
# Those the toolkit's own development files require stay (GTK 3 requires XDamage's, and XTest's
# through its accessibility bridge: its development package brings both).
declare -A required=()
require() {
  local module
  for module in $(pkg-config --print-requires --print-requires-private "$1" 2>/dev/null | awk '{ print $1 }'); do
    [ -n "${required[$module]:-}" ] && continue
    required[$module]=1
    require "$module"
  done
}
require "gtk+-${toolkit#gtk}.0"
lean_pc="$work/$step/pkgconfig"
mkdir "$lean_pc"
IFS=: read -r -a pc_dirs <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_dirs[@]}"; do
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    name=$(basename "$pc")
    case $name in
      xtst.pc | xdamage.pc | gtest*.pc | gmock*.pc) [ -n "${required[${name%.pc}]:-}" ] || continue ;;
    esac
    [ -e "$lean_pc/$name" ] || ln -s "$pc" "$lean_pc/$name"
  done
done
for module in xtst xdamage gtest; do
  [ -n "${required[$module]:-}" ] || ! PKG_CONFIG_LIBDIR=$lean_pc pkg-config --exists $module || fail "$module still found"
done
PKG_CONFIG_LIBDIR=$lean_pc pkg-config --exists "gtk+-${toolkit#gtk}.0" || fail "the toolkit is not found without the suite's libraries"

# Clones the commit into <folder>/texscene and makes its package in <build> (relative to the clone),
# with the given umask and time zone.
package_in() {
  local folder=$1 build=$2 mask=$3 zone=$4
  local tree="$folder/texscene"
  mkdir -p "$folder"
  (
    umask "$mask"
    export TZ=$zone
    git clone -q --no-checkout "$source" "$tree"
    git -C "$tree" checkout -q "$commit"
    export PKG_CONFIG_LIBDIR=$lean_pc CI=true
    if ! { cmake -S "$tree" -B "$tree/$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEXSCENE_TOOLKIT="$toolkit" \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON && cmake --build "$tree/$build" -j2 --target package; } \
      >"$folder/build.log" 2>&1; then
      cat "$folder/build.log" >&2
      fail "the package did not build in $folder"
    fi
    grep -q "^-- Toolkit back end: GTK ${toolkit#gtk} (" "$folder/build.log" ||
      fail "the configure step does not say it took the GTK ${toolkit#gtk} back end"
    # Without the suite's libraries the suite is left out, and says why.
    [ ! -e "$tree/$build/tests" ] || fail "the test suite was configured without its libraries"
    grep -q "^-- The test suite is left out (-DBUILD_TESTING=ON asks for it): missing .*GoogleTest" \
      "$folder/build.log" || fail "the configure step does not say why the test suite is left out"
    if grep -E ": warning: |^CMake (Warning|Deprecation Warning)" "$folder/build.log" | grep -v "^dpkg-shlibdeps: " >&2
    then
      fail "the package's build has warnings"
    fi
  )
}

if [ "$step" = first ]; then
  package_in "$work/first" build 022 UTC
  echo "Made $first"
else
  package_in "$work/second/other/place" ../../b/r 077 Pacific/Kiritimati
  echo "Made $second"
fi

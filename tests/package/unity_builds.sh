#!/usr/bin/env bash
# The program builds however a packager sets CMake's unity build: every file on its own
# (-DCMAKE_UNITY_BUILD=OFF), and each library as one combined file (a batch size of 0, where the most
# files meet in one translation unit). The product's targets only; through ccache where it is
# installed, which keeps the second run of either cheap.
# Usage: unity_builds.sh <source tree> <work folder>
set -euo pipefail
source=$(realpath "$1")
work=$2
mkdir -p "$work"
launcher=()
# Only where ccache can keep its cache (a builder's HOME may not exist).
if command -v ccache >/dev/null; then
  cache=$(ccache -k cache_dir 2>/dev/null || true)
  if [ -n "$cache" ] && mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ]; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
fi
failures=0
for variant in "off -DCMAKE_UNITY_BUILD=OFF" "one-file-a-library -DCMAKE_UNITY_BUILD_BATCH_SIZE=0"; do
  name=${variant%% *}
  dir="$work/$name"
  log="$work/$name.log"
  rm -rf "$dir"  # a fresh tree: a unity file left by an earlier configuration would be counted
  # shellcheck disable=SC2086 # the variant's options, one word each
  if cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    "${launcher[@]}" ${variant#* } >"$log" 2>&1 && cmake --build "$dir" -j2 --target texscene >>"$log" 2>&1; then
    # What the variant asked for is what was built: a unity file per library, or none.
    unity_files=$(grep -c '^build [^:]*/Unity/unity_[0-9]*_cxx\.cxx\.o:' "$dir/build.ninja" || true)
    if [ "$name" = off ] && [ "$unity_files" != 0 ]; then
      echo "FAIL ($name): $unity_files unity files were made" >&2
      failures=$((failures + 1))
    elif [ "$name" != off ] && [ "$unity_files" -lt 3 ]; then
      echo "FAIL ($name): only $unity_files unity files were made, one a library expected" >&2
      failures=$((failures + 1))
    else
      echo "ok ($name): texscene built, $unity_files unity files"
    fi
  else
    cat "$log" >&2
    echo "FAIL ($name): the program did not configure or build" >&2
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))

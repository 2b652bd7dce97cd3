#!/usr/bin/env bash
# ./test's big-endian stage: builds the byte-handling code and its tests (this folder's CMakeLists.txt)
# for s390x with Debian's cross compiler, statically, and runs them under qemu's user emulation. Where
# the cross compiler or qemu cannot be installed (tools/packages, group cross), it says so in one line
# and passes; on a big-endian machine the suite itself has run these tests natively.
# Usage: tests/big_endian/run.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2

if [ "$(printf '\1\0' | od -An -tu2 | tr -d ' ')" = 256 ]; then
  echo "== Big-endian stage skipped: this machine is big-endian, and the suite ran these tests on it"
  exit 0
fi
mkdir -p "$build_dir"
if ! "$source_dir/tools/install-deps" cross >"$build_dir/install.log" 2>&1; then
  echo "== Big-endian stage skipped: the cross compiler and qemu (tools/packages, group cross) cannot be" \
    "installed here: $(grep -m1 -E '^(E:|texscene:)' "$build_dir/install.log" || tail -n1 "$build_dir/install.log")"
  exit 0
fi

# The build goes through the compiler cache as the suite's does (./test sets its variables).
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$source_dir/tests/big_endian" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "--toolchain=$source_dir/tests/big_endian/s390x.cmake" "${launcher[@]}" >"$build_dir/configure.log" 2>&1 ||
  { cat "$build_dir/configure.log" >&2; exit 1; }
cmake --build "$build_dir" -j2 >"$build_dir/build.log" 2>&1 || { cat "$build_dir/build.log" >&2; exit 1; }
echo "== The byte-handling tests on s390x (big-endian), under qemu's user emulation"
ctest --test-dir "$build_dir" --output-on-failure -j2

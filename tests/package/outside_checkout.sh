#!/usr/bin/env bash
# The package scripts that work from a commit, run on a source tree that is no git checkout (as a
# release archive unpacked is), and on one that lies inside another project's checkout: each exits
# with the skip status 77 and says why, and the package steps leave the reason where package_test
# reads it.
# Usage: outside_checkout.sh <source tree> <work folder>
set -euo pipefail
source=$(realpath "$1")
work=$2
# fail, which reports a failure as the package scripts do.
. "$(dirname "$0")/checkout.sh"
rm -rf "$work"
mkdir -p "$work"
# Not below the build folder, which may lie inside this project's own checkout.
scratch=$(realpath "$(mktemp -d)")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tree"
cp "$source/CMakeLists.txt" "$scratch/tree/"
scripts=$source/tests/package

# Runs a script; expects the skip status and a line saying why (the pattern).
expect_skip() {
  local why=$1 status=0 output
  shift
  output=$("$@" 2>&1) || status=$?
  [ "$status" = 77 ] || fail "$(basename "$1") ${*:3}: status $status, not 77: $output"
  grep -q "^skipped: .*$why" <<<"$output" || fail "$(basename "$1") ${*:3} does not say why it skipped: $output"
}
tree=$scratch/tree
expect_skip "$tree is not a git checkout" "$scripts/release_tarball.sh" "$tree" "$work/tarball"
expect_skip "$tree is not a git checkout" "$scripts/build_packages.sh" "$tree" "$work/package" first gtk2
expect_skip "$tree is not a git checkout" "$scripts/build_packages.sh" "$tree" "$work/package" second gtk2
grep -q "$tree is not a git checkout" "$work/package/first/skipped" || fail "no reason left for package_test"
expect_skip "the packages were not made: .*not a git checkout" \
  "$scripts/build_packages.sh" "$tree" "$work/package" compare

# Unpacked inside the checkout of something else (a distribution's packaging, say): not ours to clone.
if command -v git >/dev/null; then
  git init -q "$scratch/packaging"
  mv "$tree" "$scratch/packaging/texscene"
  expect_skip "inside the checkout $scratch/packaging" \
    "$scripts/release_tarball.sh" "$scratch/packaging/texscene" "$work/tarball"
fi
echo "outside a git checkout: release_tarball and the package steps skip with the reason"

#!/usr/bin/env bash
# The style tools on src/, as the quick loop runs them: clang-format checks the formatting against
# .clang-format (never rewrites: `clang-format -i` on the files named is the fix), and clang-tidy runs
# .clang-tidy's checks on every file of the program, each compiled as the build compiles it (a tree
# configured with the unity build off, so that every file has its own command). Any finding fails.
# The formatting is checked only with the clang-format major version .clang-format records (another
# release formats some constructs differently): clang-format-N where installed, else clang-format when
# it is that version; with none, that part is skipped with the reason and clang-tidy still runs.
# Exit status 77 (a skip) when clang-tidy is not installed.
# Usage: style_check.sh <source tree> <work folder>
set -euo pipefail
source=$(realpath "$1")
work=$2
if ! command -v clang-tidy >/dev/null; then
  echo "style_check: clang-tidy is not installed (tools/install-deps test installs it): skipped"
  exit 77
fi
cd "$source"
mapfile -t files < <(find src -name '*.cpp' -o -name '*.h' | sort)
[ ${#files[@]} -gt 0 ] || { echo "style_check: no source files under $source/src" >&2; exit 1; }
failed=0
formatted=$(sed -n 's/^# clang-format major version: \([0-9][0-9]*\)$/\1/p' .clang-format)
[ -n "$formatted" ] || { echo "style_check: .clang-format records no clang-format major version" >&2; exit 1; }
# The major version a clang-format reports ("Debian clang-format version 14.0.6", "... 21.1.8 (13)").
major_of() { "$1" --version | sed -n 's/.*clang-format version \([0-9][0-9]*\)\..*/\1/p'; }
formatter=
for candidate in "clang-format-$formatted" clang-format; do
  if command -v "$candidate" >/dev/null && [ "$(major_of "$candidate")" = "$formatted" ]; then
    formatter=$candidate
    break
  fi
done
format_note=
if [ -z "$formatter" ]; then
  here=$(command -v clang-format >/dev/null && echo "clang-format $(major_of clang-format)" || echo "no clang-format")
  format_note="formatting not checked: the tree is formatted with clang-format $formatted (.clang-format), here is $here"
  echo "style_check: $format_note"
elif ! "$formatter" --dry-run --Werror "${files[@]}"; then
  echo "style_check: the files above differ from .clang-format ($formatter -i FILE rewrites them)" >&2
  failed=1
fi
if ! cmake -S "$source" -B "$work" -G Ninja -DCMAKE_UNITY_BUILD=OFF -DBUILD_TESTING=OFF >"$work.log" 2>&1; then
  cat "$work.log" >&2
  echo "style_check: the tree for clang-tidy did not configure" >&2
  exit 1
fi
# The files the build compiles (of the two toolkit back ends, the one configured).
mapfile -t units < <(sed -n 's|^ *"file": *"'"$source"'/\(src/[^"]*\.cpp\)",*$|\1|p' "$work/compile_commands.json" | sort -u)
[ ${#units[@]} -gt 0 ] || { echo "style_check: no file of src/ in $work/compile_commands.json" >&2; exit 1; }
# Findings go to the output; clang-tidy's count of suppressed warnings does not.
if ! printf '%s\0' "${units[@]}" |
  xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$work" --quiet --warnings-as-errors='*' 2> >(grep -v "warnings generated" >&2); then
  echo "style_check: clang-tidy found the above" >&2
  failed=1
fi
if [ "$failed" = 0 ]; then
  if [ -n "$format_note" ]; then
    echo "style_check: ${#units[@]} files checked by clang-tidy; $format_note"
  else
    echo "style_check: ${#files[@]} files formatted, ${#units[@]} checked by clang-tidy"
  fi
fi
exit "$failed"

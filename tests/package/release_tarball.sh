#!/usr/bin/env bash
# tools/release-tarball on a clone of the source tree's last commit, with a build folder and an
# untracked file in the clone and a change in its working tree: the archive holds exactly the commit's
# files under texscene-<version>/, each with the commit's time and mode 644 or 755; gzip names no file
# and no time; made a second time, under another umask and time zone, it has the same bytes; both are
# mode 644; a version that is not the commit's is refused.
# Usage: release_tarball.sh <source tree> <work folder>
set -euo pipefail
source=$(realpath "$1")
work=$2
# fail; the archive is made of a commit: skipped (status 77) outside a git checkout, as in a release
# archive.
. "$(dirname "$0")/checkout.sh"
require_checkout "$source"
rm -rf "$work"
mkdir -p "$work/first" "$work/second"
commit=$(git -C "$source" rev-parse --verify HEAD)
clone="$work/texscene"
git clone -q --no-checkout "$source" "$clone"
git -C "$clone" checkout -q "$commit"
version=$(sed -n 's/^project(texscene VERSION \([0-9.]*\).*/\1/p' "$clone/CMakeLists.txt")
mkdir "$clone/build-release"
echo built >"$clone/build-release/CMakeCache.txt"
echo untracked >"$clone/notes.txt"
echo "changed" >>"$clone/README.md"

made=$(cd "$work" && umask 022 && TZ=UTC "$clone/tools/release-tarball" "$version" HEAD first)
[ "$made" = "$work/first/texscene-$version.tar.gz" ] || fail "it wrote $made"
(cd "$work/second" && umask 077 && TZ=Pacific/Kiritimati "$clone/tools/release-tarball" "$version" HEAD) >/dev/null
archive="$work/first/texscene-$version.tar.gz"
cmp "$archive" "$work/second/texscene-$version.tar.gz" || fail "two archives of commit $commit differ"
# Readable by anyone, whatever the umask it was made under.
for made in "$archive" "$work/second/texscene-$version.tar.gz"; do
  [ "$(stat -c %a "$made")" = 644 ] || fail "$made has mode $(stat -c %a "$made"), not 644"
done

# gzip's header: no name (flag 0x08), no time (bytes 4-7).
header=$(od -An -tx1 -N8 "$archive" | tr -d ' \n')
[ "${header:0:4}" = 1f8b ] || fail "not gzip: $header"
[ $((0x${header:6:2} & 0x08)) = 0 ] || fail "the gzip header names a file"
[ "${header:8:8}" = 00000000 ] || fail "the gzip header has a time: ${header:8:8}"

diff <(git -C "$clone" ls-tree -r --name-only "$commit" | sed "s|^|texscene-$version/|" | sort) \
  <(tar -tzf "$archive" | grep -v '/$' | sort) >&2 || fail "the archive's files are not the commit's"
tar -xzOf "$archive" "texscene-$version/README.md" | cmp - <(git -C "$clone" show "$commit:README.md") ||
  fail "the archive's README is not the commit's"
commit_time=$(git -C "$clone" log -1 --format=%ct "$commit")
odd=$(TZ=UTC tar --full-time -tvzf "$archive" | awk -v when="$(TZ=UTC date -d "@$commit_time" '+%F %T')" \
  '$4 " " $5 != when || $1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$/')
[ -z "$odd" ] || fail "members of another time than the commit's or another mode: $odd"

if "$clone/tools/release-tarball" 0.0.1 HEAD "$work" 2>"$work/refused.txt"; then
  fail "an archive was made for version 0.0.1 of a commit of version $version"
fi
grep -q "is version $version, not 0.0.1" "$work/refused.txt" || fail "the refusal says: $(cat "$work/refused.txt")"
echo "texscene-$version.tar.gz of commit $commit: $(tar -tzf "$archive" | grep -vc '/$') files," \
  "$(sha256sum <"$archive" | cut -d' ' -f1)"

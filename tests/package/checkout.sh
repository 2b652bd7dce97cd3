# Sourced by the package scripts that work from a commit of the source tree, and by the test of how
# they behave outside one.
#   fail <message>
# prints the message as the script's failure and exits with status 1.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A distribution builds from the release archive, which is no git checkout, often where git is not
# installed: there such a script has nothing to work from, and says so with CTest's skip status
# instead of failing.
#   require_checkout <source tree> [marker file]
# returns when the tree is the top of a git checkout with a commit; otherwise prints why it is skipped,
# writes the reason to the marker file when one is given, and exits with status 77 (SKIP_RETURN_CODE).
require_checkout() {
  local tree=$1 marker=${2:-} reason="" top
  if ! command -v git >/dev/null; then
    reason="git is not installed"
  elif ! top=$(git -C "$tree" rev-parse --show-toplevel 2>&1); then
    reason="$tree is not a git checkout (git: $(head -1 <<<"$top"))"
  elif [ "$(realpath "$top")" != "$(realpath "$tree")" ]; then
    reason="$tree is not a git checkout of its own (it lies inside the checkout $top)"
  elif ! git -C "$tree" rev-parse --verify -q HEAD >/dev/null; then
    reason="the git checkout $tree has no commit"
  fi
  [ -z "$reason" ] && return 0
  echo "skipped: $reason; this test works from a commit of the source tree"
  if [ -n "$marker" ]; then
    mkdir -p "$(dirname "$marker")"
    echo "$reason" >"$marker"
  fi
  exit 77
}

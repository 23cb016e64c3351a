#!/usr/bin/env bash
# A build does not depend on who runs it: configured and built under one HOME, then configured and
# built again under another (as scripts/run or scripts/build would), its commands are the same and
# nothing is compiled again; the compiler cache each compile uses is the one of whoever runs it
# (~/.cache/velto-ccache, $XDG_CACHE_HOME/velto-ccache, $CCACHE_DIR).
#   same_build_any_home.sh <source folder>
# Exits 77 (skipped) when ccache is not installed.
set -euo pipefail
src=$1
command -v ccache >/dev/null || { echo "ccache is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset CCACHE_DIR XDG_CACHE_HOME
build=$work/build
mkdir -p "$work/first" "$work/second"
fail() { echo "FAIL: $*" >&2; exit 1; }

configure() {
  HOME=$1 cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCH=OFF >/dev/null
}
# Every command of the build, as ninja runs it.
rules() { ninja -C "$build" -t commands; }
# The compiled files of the cache in folder $1 (0 when it does not exist).
cached() { find "$1" -type f \( -name '*.o' -o -name '*R' -o -name '*M' \) 2>/dev/null | wc -l; }

configure "$work/first"
object=$(ninja -C "$build" -t targets all | sed -n 's/^\(src\/model\/CMakeFiles\/velto_model\.dir\/[^:]*\.o\): .*/\1/p' | head -1)
[ -n "$object" ] || fail "no object of velto_model in the build's rules"
HOME=$work/first ninja -C "$build" "$object" >/dev/null
[ "$(cached "$work/first/.cache/velto-ccache")" -gt 0 ] || fail "the first build did not compile into ~/.cache/velto-ccache of its HOME"
rules >"$work/rules.first"

configure "$work/second"
rules >"$work/rules.second"
if ! cmp -s "$work/rules.first" "$work/rules.second"; then
  diff -u "$work/rules.first" "$work/rules.second" | head -5 >&2 || true
  fail "configuring under another HOME changed the build's commands"
fi
for home in "$work/first" "$work/second"; do
  ! grep -q -F "$home" "$work/rules.second" || fail "the build's commands name the folder $home"
done
again=$(HOME=$work/second ninja -C "$build" "$object")
! grep -q "Building" <<<"$again" || fail "the build under another HOME compiles again: $again"

# Each compile uses the cache of whoever runs it.
recompile() { rm -f "$build/$object"; env "$@" ninja -C "$build" "$object" >/dev/null; }
recompile HOME="$work/second"
[ "$(cached "$work/second/.cache/velto-ccache")" -gt 0 ] || fail "a compile under the second HOME did not use its ~/.cache/velto-ccache"
recompile HOME="$work/second" XDG_CACHE_HOME="$work/xdg"
[ "$(cached "$work/xdg/velto-ccache")" -gt 0 ] || fail "a compile did not use \$XDG_CACHE_HOME/velto-ccache"
recompile HOME="$work/second" XDG_CACHE_HOME="$work/xdg" CCACHE_DIR="$work/named"
[ "$(cached "$work/named")" -gt 0 ] || fail "a compile did not use \$CCACHE_DIR"
echo "same build under two HOMEs: commands unchanged, nothing compiled again, each compile in the runner's cache"

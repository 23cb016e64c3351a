#!/usr/bin/env bash
# Runs a fixture script once per machine and copies what it made into the build folder: the output
# is kept outside the checkout, keyed by the script's text and the ffmpeg in use, so the release
# and sanitizer builds, and a fresh clone, take the same files without encoding them again.
#   tests/cached_fixtures.sh SCRIPT OUT_DIR
# The cache is $VELTO_FIXTURE_CACHE, else velto-fixtures under $XDG_CACHE_HOME or ~/.cache.
set -euo pipefail
script=${1:?usage: cached_fixtures.sh SCRIPT OUT_DIR}
out=${2:?usage: cached_fixtures.sh SCRIPT OUT_DIR}

root=${VELTO_FIXTURE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velto-fixtures}
key=$({ cat "$script"; ffmpeg -hide_banner -version | head -n 1; } | sha256sum | cut -c1-16)
entry=$root/$(basename "$script" .sh)-$key

if [ ! -d "$entry" ]; then
  mkdir -p "$root"
  making=$(mktemp -d "$root/.making.XXXXXX")
  trap 'rm -rf "$making"' EXIT
  bash "$script" "$making"
  # Another build may have made the same entry meanwhile: then its files are taken.
  mv -T "$making" "$entry" 2>/dev/null || true
fi
mkdir -p "$out"
# Copied with new times: a file of the cache is older than a fresh clone's script.
cp -R "$entry/." "$out/"

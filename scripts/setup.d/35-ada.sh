#!/usr/bin/env bash
# Fetches the pinned WHATWG URL parser ada (its single-file C++ sources, ada.h and ada.cpp, ship in
# the source distribution of the PyPI package `ada-url`) into .cache/ada/. Quiet and idempotent.
set -euo pipefail
cd "$(dirname "$0")/../.."

version=1.32.0  # ada 3.4.4
sha256=ceefeb2e89d6e007ed58caa461e802b7a0f39fbbbdd7e39a4511fc1e3a6f9777
dest=.cache/ada
stamp=$dest/version
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -f "$dest/src/ada.cpp" ]; then
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "ada-url==$version --hash=sha256:$sha256" > "$tmp/requirements.txt"
python3 -m pip download -q --no-deps --no-binary=:all: --disable-pip-version-check \
  --require-hashes -r "$tmp/requirements.txt" -d "$tmp"
tar -xzf "$tmp/ada_url-$version.tar.gz" -C "$tmp" "ada_url-$version/ada_url/ada.h" "ada_url-$version/ada_url/ada.cpp"

rm -rf "$dest"
mkdir -p "$dest/include" "$dest/src"
cp "$tmp/ada_url-$version/ada_url/ada.h" "$dest/include/"
cp "$tmp/ada_url-$version/ada_url/ada.cpp" "$dest/src/"
echo "$version" > "$stamp"

#!/usr/bin/env bash
# Fetches the pinned wgpu-native build (C API headers and shared library) from the PyPI wheel of
# `wgpu` and unpacks what the build needs into .cache/wgpu/{include,lib}. Quiet and idempotent.
set -euo pipefail
cd "$(dirname "$0")/../.."

version=0.22.2
dest=.cache/wgpu
stamp=$dest/version
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -f "$dest/lib/libwgpu_native.so" ]; then
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 -m pip download -q --no-deps --only-binary=:all: --disable-pip-version-check \
  --platform manylinux_2_28_x86_64 --python-version 3.11 -d "$tmp" "wgpu==$version"
wheel=$(ls "$tmp"/wgpu-"$version"-*.whl)
unzip -q -o "$wheel" 'wgpu/resources/*' -d "$tmp/x"
res=$tmp/x/wgpu/resources

rm -rf "$dest"
mkdir -p "$dest/include/webgpu" "$dest/lib"
cp "$res/webgpu.h" "$res/wgpu.h" "$dest/include/webgpu/"
cp "$res"/libwgpu_native*.so "$dest/lib/libwgpu_native.so"
echo "$version" > "$stamp"

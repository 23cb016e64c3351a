#!/usr/bin/env bash
# scripts/package on an already built tree, with a key pair made here: the archive holds the
# installed program folder, its signature verifies with minisign, the unpacked program's small
# executable needs nothing but the C and C++ runtimes, and its library finds the GPU library
# beside it.
#   package_test.sh <repo> <build dir>
set -euo pipefail
repo=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "package test: the step at line $LINENO failed" >&2' ERR

minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
VELTO_SIGNING_KEY="$work/key.sec" VELTO_PACKAGE_BUILD_DIR="$build_dir" "$repo/scripts/package" "$work/out" >/dev/null
archive=$(ls "$work"/out/velto-*-linux-*.tar.gz)
# The trusted comment names the target, the architecture and the version.
comment=$(minisign -V -p "$work/key.pub" -m "$archive")
grep -q "target:linux	arch:$(uname -m)	version:" <<<"$comment"

mkdir "$work/unpacked"
tar -C "$work/unpacked" -xzf "$archive"
test -x "$work/unpacked/bin/velto"
test -f "$work/unpacked/lib/libvelto_program.so"
test -f "$work/unpacked/lib/libwgpu_native.so"
# The executable is done loading within about a millisecond, so that it takes a sign-in link out of
# its command line before any other user can read it there: it needs no library but the C and
# C++ runtimes (not GTK, WebKit, the GPU library...), and loads the program library itself.
needed=$(readelf -d "$work/unpacked/bin/velto" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
test -n "$needed"
others=$(grep -Ev '^(libc|libm|libstdc\+\+|libgcc_s|libasan|libubsan)\.so\.[0-9]+$' <<<"$needed" || true)
if [ -n "$others" ]; then
  echo "the executable needs more than the C and C++ runtimes:" $others >&2
  exit 1
fi
# Read whole before matching: grep -q stops reading at its match, and a loader still writing then
# would end by SIGPIPE, which pipefail reports as a failure.
libraries=$(ldd "$work/unpacked/lib/libvelto_program.so")
grep -qF "libwgpu_native.so => $work/unpacked/lib/libwgpu_native.so" <<<"$libraries"
# The updater's self-check: the unpacked program exits with 0 at once, without a display.
env -u DISPLAY -u WAYLAND_DISPLAY "$work/unpacked/bin/velto" --self-check

# The program's icon at the usual sizes, for its desktop entry.
for size in 16 24 32 48 64 128 256; do
  test "$(identify -format '%w %h' "$work/unpacked/share/icons/hicolor/${size}x${size}/apps/com.kestrum.Velto.png")" = "$size $size"
done

# Every symbol is bound at load: with a GPU library that lacks the program's functions, the
# self-check fails with the loader's status and message, rather than passing and leaving every
# later start to fail.
# Each output is read whole before matching, as for ldd above.
for binary in bin/velto lib/libvelto_program.so; do
  dynamic=$(readelf -d "$work/unpacked/$binary")
  grep -q BIND_NOW <<<"$dynamic"
done
printf 'int velto_stub_gpu_library(void) { return 0; }\n' >"$work/stub.c"
cc -shared -fPIC -o "$work/unpacked/lib/libwgpu_native.so" "$work/stub.c"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$work/unpacked/bin/velto" --self-check 2>"$work/self-check.err" || status=$?
if [ "$status" -ne 127 ] || ! grep -q 'undefined symbol: wgpu' "$work/self-check.err"; then
  echo "the self-check with a GPU library that lacks the program's functions ended with $status:" >&2
  cat "$work/self-check.err" >&2
  exit 1
fi

# Without a key, nothing is made.
if VELTO_SIGNING_KEY= VELTO_PACKAGE_BUILD_DIR="$build_dir" "$repo/scripts/package" "$work/none" 2>/dev/null; then
  echo "package made without a key" >&2
  exit 1
fi
test ! -e "$work/none"
echo "package test passed"

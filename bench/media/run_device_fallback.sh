#!/usr/bin/env bash
# Software decoding beside a hardware device in one command: builds the release benchmark, makes
# the 1080p H.264 file of the media benchmark and decodes all of it in a process whose hardware
# device is Vulkan (software Vulkan, lavapipe, unless VK_ICD_FILENAMES says otherwise; FFmpeg has
# no Vulkan decoder here, so the file is one the device cannot decode) against a process without a
# device, five rounds each (or as many as given), interleaved, in the same run, keeping each side's
# best. The ratio should be near 1.
#   bench/media/run_device_fallback.sh [rounds]
#
# VELTO_BENCH_BEFORE runs an earlier decoder beside it: a built device_fallback, or a git revision
# whose tree is exported into build/bench/before-REV and built there with this benchmark's source.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release device_fallback
data=build/bench/media/data
mkdir -p "$data"
[ -e "$data/hd.mp4" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
  -i "testsrc2=size=1920x1080:rate=30:duration=10" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  -bf 3 -g 60 "$data/hd.mp4"

before=${VELTO_BENCH_BEFORE:-}
if [ -n "$before" ] && [ ! -x "$before" ]; then
  tree=$(export_revision "$before")
  mkdir -p "$tree/bench/media"
  cp bench/media/device_fallback.cpp bench/media/CMakeLists.txt "$tree/bench/media/"
  cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$tree/build" --target device_fallback -j4 >/dev/null
  before=$tree/build/bench/media/device_fallback
fi

use_software_vulkan
print_machine_load
now=build/bench/media/device_fallback
run() {  # run BINARY MODE LABEL: one round, its figures line labelled
  echo "$3 $("$1" "$data/hd.mp4" "$2" 1 2>/dev/null)"
}
results=$(mktemp)
trap 'rm -f "$results"' EXIT
rounds=${1:-5}
for _ in $(seq "$rounds"); do
  run "$now" none now >>"$results"
  run "$now" vulkan now >>"$results"
  if [ -n "$before" ]; then
    run "$before" none before >>"$results"
    run "$before" vulkan before >>"$results"
  fi
done
cat "$results"
# The best wall time of each side and their ratio.
for side in now ${before:+before}; do
  awk -v side="$side" -v rounds="$rounds" '$1 == side {
      if (!($2 in best) || $6 < best[$2]) { best[$2] = $6; cpu[$2] = $9 } }
    END { printf "%-6s best of %d: no device %.3f s, beside the device %.3f s (cpu %.3f s), ratio %.2f (goal <= 1.05)\n",
                 side, rounds, best["none"], best["device"], cpu["device"], best["device"] / best["none"] }' "$results"
done
print_machine_load

#!/usr/bin/env bash
# Playback while pushes arrive, in one command: builds the release benchmark, makes the 1080p
# H.264 file of bench/engine/run.sh, and plays 3 s with pushes every 100, 50 and 30 ms (and audio
# mutes every 30 ms) against 3 s without pushes, in one run.   bench/engine/run_pushes.sh
# VELTO_BENCH_BEFORE=/path/to/velto_bench_pushes (built from an earlier commit) runs that build
# first, for a before/after comparison. Software Vulkan (lavapipe) unless VK_ICD_FILENAMES says
# otherwise.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target velto_bench_pushes -j4 >/dev/null
data=build/bench/engine/data
mkdir -p "$data"
[ -e "$data/hd60.mp4" ] || ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p -bf 3 -g 60 -keyint_min 60 -sc_threshold 0 "$data/hd60.mp4"
export VK_ICD_FILENAMES=${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
echo "machine load: $(uptime | sed 's/.*load average/load average/')"
if [ -n "${VELTO_BENCH_BEFORE:-}" ]; then
  echo "== before: $VELTO_BENCH_BEFORE"
  "$VELTO_BENCH_BEFORE" "$data/hd60.mp4" 2>/dev/null
  echo "== now"
fi
build/bench/engine/velto_bench_pushes "$data/hd60.mp4" 2>/dev/null

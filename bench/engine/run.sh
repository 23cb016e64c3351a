#!/usr/bin/env bash
# Seek latency in one command: builds the release benchmark, makes a 1080p H.264 file with
# 60-frame GOPs, and measures seek_to -> presented frame against our decoder's floor (decode from
# the preceding key frame to the target, and conversion) in the same run.   bench/engine/run.sh
# Software Vulkan (lavapipe) unless VK_ICD_FILENAMES says otherwise.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target velto_bench_seek -j4 >/dev/null
data=build/bench/engine/data
mkdir -p "$data"
[ -e "$data/hd60.mp4" ] || ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p -bf 3 -g 60 -keyint_min 60 -sc_threshold 0 "$data/hd60.mp4"
export VK_ICD_FILENAMES=${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
build/bench/engine/velto_bench_seek "$data/hd60.mp4"

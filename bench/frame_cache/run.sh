#!/usr/bin/env bash
# The GPU frame cache in one command: builds the release benchmark, makes three 10 s 1080p30 H.264
# files, times melt rendering the same 1, 2 and 3 track composites (tracks 2 and 3 at 50 % and
# opacity 0.5, qtblend under xvfb-run) to raw RGBA, then runs our warmer and warm-cache playback.
#   bench/frame_cache/run.sh        (software Vulkan unless VK_ICD_FILENAMES says otherwise)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release velto_bench_frame_cache
data=build/bench/frame_cache/data
mkdir -p "$data"
make_clip() {  # name, lavfi source
  [ -e "$data/$1.mp4" ] || ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "$2=size=1920x1080:rate=30:duration=10" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -g 60 "$data/$1.mp4"
}
make_clip a testsrc2
make_clip b smptebars
make_clip c testsrc
frames=60
echo "melt, same composites to raw RGBA, $frames frames each"
for tracks in 1 2 3; do
  args=("$data/a.mp4" out=$((frames - 1)))
  [ "$tracks" -ge 2 ] && args+=(-track "$data/b.mp4" out=$((frames - 1)))
  [ "$tracks" -ge 3 ] && args+=(-track "$data/c.mp4" out=$((frames - 1)))
  [ "$tracks" -ge 2 ] && args+=(-transition qtblend a_track=0 b_track=1 rect="0 0 960 540 0.5")
  [ "$tracks" -ge 3 ] && args+=(-transition qtblend a_track=0 b_track=2 rect="960 540 960 540 0.5")
  start=$(date +%s.%N)
  xvfb-run -a melt -quiet "${args[@]}" -consumer avformat:"$data/melt.rgba" f=rawvideo pix_fmt=rgba real_time=-1 \
    >/dev/null 2>&1
  end=$(date +%s.%N)
  bytes=$(stat -c %s "$data/melt.rgba")
  # xvfb-run's own start (about a second) is part of melt's time here.
  awk -v t="$tracks" -v s="$start" -v e="$end" -v b="$bytes" \
    'BEGIN { n = b / (1920 * 1080 * 4); printf "  %d track(s): %6.1f frames/s (%d frames in %.1f s)\n", t, n / (e - s), n, e - s }'
  rm -f "$data/melt.rgba"
done
use_software_vulkan
build/bench/frame_cache/velto_bench_frame_cache "$data/a.mp4" "$data/b.mp4" "$data/c.mp4"

#!/usr/bin/env bash
# Makes the engine benchmarks' media with the ffmpeg tool: hd60.mp4, 10 s of 1080p30 H.264 with
# 60-frame GOPs (B-frames, no scene-cut key frames), unless it is there already.
set -euo pipefail
out=${1:?usage: make_media.sh OUT_DIR}
mkdir -p "$out"
[ -e "$out/hd60.mp4" ] || ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p -bf 3 -g 60 -keyint_min 60 -sc_threshold 0 "$out/hd60.mp4"

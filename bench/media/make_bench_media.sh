#!/usr/bin/env bash
# Makes the benchmark's media with the ffmpeg tool: a 1080p H.264 file with B-frames (10 s at
# 30 fps, a key frame every 2 s), 200 small files of every kind for import and thumbnails, and a
# folder of 1,000 for import (the 200 linked five times each).
set -euo pipefail
out=${1:?usage: make_bench_media.sh OUT_DIR}
mkdir -p "$out/import"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
[ -e hd.mp4 ] || ff -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" -c:v libx264 \
  -preset veryfast -pix_fmt yuv420p -bf 3 -g 60 hd.mp4
cd import
if [ ! -e stamp ]; then
  ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=2" -c:v libx264 -preset veryfast \
     -pix_fmt yuv420p seed.mp4
  ff -f lavfi -i "sine=frequency=440:duration=2" -ac 2 seed.wav
  ff -f lavfi -i "testsrc2=size=640x360:rate=1" -frames:v 1 seed.png
  for i in $(seq -w 1 67); do cp seed.mp4 "v$i.mp4"; cp seed.wav "a$i.wav"; cp seed.png "i$i.png"; done
  rm seed.*
  rm -f i67.png  # 200 files
  touch stamp
fi
cd ..
if [ ! -e import1000/stamp ]; then
  rm -rf import1000
  mkdir import1000
  for copy in 1 2 3 4 5; do
    for f in import/*.mp4 import/*.wav import/*.png; do
      ln "$f" "import1000/$copy-$(basename "$f")"
    done
  done
  touch import1000/stamp
fi

#!/usr/bin/env bash
# Makes the long run's media folder with Debian's ffmpeg tool: two videos of different codecs,
# sizes and rates (one with sound), a sound file and a still picture.
#   tests/platform/soak/make_media.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_media.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

ff -f lavfi -i "testsrc2=size=320x180:rate=25:duration=12" -f lavfi -i "sine=frequency=440:duration=12" \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -c:a aac -shortest -movflags +faststart clip-a.mp4
ff -f lavfi -i "smptebars=size=480x270:rate=30:duration=8" -c:v mpeg4 -q:v 5 -g 30 clip-b.mkv
ff -f lavfi -i "sine=frequency=220:duration=10" -ac 2 -ar 48000 tone.wav
ff -f lavfi -i "testsrc2=size=320x180" -frames:v 1 still.png


#!/usr/bin/env bash
# Makes the loop-region fixtures with Debian's ffmpeg tool: three 1080p30 clips of 6 s whose sound
# is one steady tone each (330, 550 and 880 Hz, 1/8 of full scale on both channels), so that what
# reaches the device tells each track's sound apart.
#   tests/audio/make_loop_fixtures.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_loop_fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
for hz in 330 550 880; do
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=6" \
     -f lavfi -i "sine=frequency=$hz:sample_rate=48000:duration=6" \
     -filter:a "pan=stereo|c0=c0|c1=c0" -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 \
     -c:a aac -b:a 192k -shortest "loop$hz.mp4"
done
touch loop.stamp

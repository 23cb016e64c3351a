#!/usr/bin/env bash
# Makes the media fuzz target's seed corpus with Debian's ffmpeg tool: one tiny file per container
# and codec family that the program imports. Small on purpose: the fuzzer mutates them.
#   tests/fuzz/make_media_seeds.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_media_seeds.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

video="testsrc2=size=32x24:rate=10:duration=0.5"
tone="sine=frequency=440:sample_rate=8000:duration=0.3"
ff -f lavfi -i "$video" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -bf 2 -g 3 h264.mp4
ff -f lavfi -i "$video" -f lavfi -i "$tone" -c:v mpeg4 -g 3 -c:a aac -shortest av.mkv
ff -f lavfi -i "$video" -c:v libvpx -deadline realtime -g 3 vp8.webm
ff -f lavfi -i "$video" -c:v mjpeg mjpeg.avi
ff -f lavfi -i "$video" animated.gif
ff -f lavfi -i "testsrc2=size=16x12:rate=1" -frames:v 1 still.png
ff -f lavfi -i "testsrc2=size=16x12:rate=1" -frames:v 1 still.jpg
ff -f lavfi -i "testsrc2=size=16x12:rate=1" -frames:v 1 still.bmp
ff -f lavfi -i "$tone" tone.wav
ff -f lavfi -i "$tone" -c:a flac tone.flac
ff -f lavfi -i "$tone" -c:a libmp3lame -b:a 32k tone.mp3
ff -f lavfi -i "$tone" -c:a libvorbis tone.ogg
ff -f lavfi -i "$tone" -i still.png -map 0:a -map 1:v -c:a libmp3lame -b:a 32k -c:v png \
   -disposition:v attached_pic -id3v2_version 3 cover.mp3
touch stamp

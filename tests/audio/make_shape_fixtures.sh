#!/usr/bin/env bash
# Makes the clips of the media preview's placement tests with Debian's ffmpeg tool: flat white
# pictures of several shapes, so that the box a picture is drawn in stands out against black bars.
# Widths are multiples of 16: the RGBA conversion leaves the last columns of other widths black.
#   tests/audio/make_shape_fixtures.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_shape_fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

white() {  # white SIZE OUTPUT: 25 fps, 0.4 s, H.264 in MP4
  ff -f lavfi -i "color=c=white:s=$1:r=25:d=0.4" -c:v libx264 -preset veryfast -pix_fmt yuv420p "$2"
}

white 320x180 white_16x9.mp4
white 240x180 white_4x3.mp4
white 448x192 white_21x9.mp4
white 288x512 white_portrait.mp4
# Coded landscape, shown upright as a phone writes it: the display matrix turns it a quarter.
ff -i white_16x9.mp4 -c copy -metadata:s:v:0 rotate=90 white_turned_portrait.mp4
touch shapes.stamp

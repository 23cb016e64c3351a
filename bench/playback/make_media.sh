#!/usr/bin/env bash
# Makes the playback benchmark's media with the ffmpeg tool: three different 1080p30 H.264 files
# (21 s each, a key frame every 60 frames, B-frames as the encoder likes), one per track.
set -euo pipefail
out=${1:?usage: make_media.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
make() {
  [ -e "$1" ] || ff -f lavfi -i "$2" -t 21 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -maxrate 20M -bufsize 40M -g 60 -keyint_min 60 -sc_threshold 0 -r 30 "$1"
}
make track0.mp4 "testsrc2=size=1920x1080:rate=30"
make track1.mp4 "smptehdbars=size=1920x1080:rate=30,noise=alls=10:allf=t"
make track2.mp4 "testsrc=size=1920x1080:rate=30,hue=H=t"

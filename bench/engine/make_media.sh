#!/usr/bin/env bash
# Makes the engine benchmarks' media with the ffmpeg tool, unless they are there already:
# hd60.mp4, 10 s of 1080p30 H.264 with 60-frame GOPs (B-frames, no scene-cut key frames);
# hd60b.mp4 and hd60c.mp4, the same with other pictures (so that three tracks share no decoded
# frame); tone10.wav, 10 s of stereo sound.
set -euo pipefail
out=${1:?usage: make_media.sh OUT_DIR}
mkdir -p "$out"
hd() {
  [ -e "$out/$1" ] || ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "$2=size=1920x1080:rate=30:duration=10${3:-}" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -bf 3 -g 60 -keyint_min 60 -sc_threshold 0 "$out/$1"
}
hd hd60.mp4 testsrc2
hd hd60b.mp4 testsrc2 ",vflip"
hd hd60c.mp4 testsrc2 ",negate,hflip"
[ -e "$out/tone10.wav" ] || ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" -ac 2 "$out/tone10.wav"

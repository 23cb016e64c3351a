#!/usr/bin/env bash
# Makes files whose timestamps start late, as ffmpeg writes them with -output_ts_offset (and as
# recorders and cuts of longer recordings do): 12 s of pictures at 25 fps with sound, in MP4 and
# Matroska shifted by 0, 7.3 and 3600 s, and in MPEG-TS, which starts near 1.4 s by itself.
#   tests/media/make_offset_fixtures.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_offset_fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
sources=(-f lavfi -i "testsrc2=size=96x72:rate=25:duration=12"
         -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12"
         -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 -g 25 -c:a aac)
for offset in 0 7.3 3600; do
  for ext in mp4 mkv; do
    ff "${sources[@]}" -output_ts_offset "$offset" "offset_$offset.$ext"
  done
done
ff "${sources[@]}" offset.ts
touch offset.stamp

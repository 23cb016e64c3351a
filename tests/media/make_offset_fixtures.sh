#!/usr/bin/env bash
# Makes files whose timestamps start late, as ffmpeg writes them with -output_ts_offset (and as
# recorders and cuts of longer recordings do): 12 s of pictures at 25 fps with sound, in MP4 and
# Matroska shifted by 0, 7.3 and 3600 s, and in MPEG-TS, which starts near 1.4 s by itself; a
# Matroska file whose header gives the length of its content instead of where it ends, and 12 s of
# sound alone in Matroska from 7.3 s. Matroska files whose header has no length or a wrong one:
# written to a pipe (no Duration, no Cues, a Segment of unknown size) from 0 and from 7.3 s; from
# 7.3 s with a Duration of 1e9 s, half the content, 1 ms, 0 and a negative figure; from 0 with a
# Duration of 1e9 s and of 0; and cut to 60 % of their bytes (as a recorder that stops leaves them), from 0 and
# from 7.3 s.
#   tests/media/make_offset_fixtures.sh OUT_DIR
# Each file with pictures has ffmpeg's decode of pictures 10 to 40 (about a tenth of the way in) as
# its oracle (.near_tenth.rgba, 96 x 72), with the times of all its pictures (.times), the
# container's start (.start) and, for Matroska, the span of its pictures from that start as
# ffprobe's packets give it (.span).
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

# Rewrites the segment's Duration element (in units of its timestamp scale, 1 ms as ffmpeg writes
# it), as writers that store the content's length do; ffmpeg's muxer stores where it ends.
set_duration() {  # set_duration FILE MILLISECONDS
  python3 - "$@" <<'PY'
import struct, sys
path, value = sys.argv[1], float(sys.argv[2])
data = bytearray(open(path, "rb").read())
at = data.index(b"\x44\x89")
size = data[at + 2] & 0x7F
data[at + 3:at + 3 + size] = struct.pack(">d" if size == 8 else ">f", value)
open(path, "wb").write(data)
PY
}
# From 7.279 s (the sound's first sample) to 19.3 s (the last picture's end): 12.021 s.
cp offset_7.3.mkv length_7.3.mkv
set_duration length_7.3.mkv 12021
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" -c:a aac -output_ts_offset 7.3 sound_7.3.mkv

ff "${sources[@]}" -f matroska - > pipe_0.mkv
ff "${sources[@]}" -output_ts_offset 7.3 -f matroska - > pipe_7.3.mkv
for wrong in huge:1e12 half:6010 tiny:1 zero:0 negative:-12021; do
  cp offset_7.3.mkv "${wrong%%:*}_7.3.mkv"
  set_duration "${wrong%%:*}_7.3.mkv" "${wrong#*:}"
done
for wrong in huge:1e12 zero:0; do
  cp offset_0.mkv "${wrong%%:*}_0.mkv"
  set_duration "${wrong%%:*}_0.mkv" "${wrong#*:}"
done
for offset in 0 7.3; do
  head -c $(( $(stat -c %s "offset_$offset.mkv") * 6 / 10 )) "offset_$offset.mkv" > "cut_$offset.mkv"
done

matroska=(offset_0.mkv offset_7.3.mkv offset_3600.mkv length_7.3.mkv pipe_0.mkv pipe_7.3.mkv huge_7.3.mkv
          half_7.3.mkv tiny_7.3.mkv zero_7.3.mkv negative_7.3.mkv huge_0.mkv zero_0.mkv cut_0.mkv cut_7.3.mkv)
for name in offset_0.mp4 offset_7.3.mp4 offset_3600.mp4 "${matroska[@]}"; do
  ff -i "$name" -map 0:v -vf "select=between(n\,10\,40)" -fps_mode passthrough -sws_flags bilinear \
     -pix_fmt rgba -f rawvideo "$name.near_tenth.rgba"
  ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 \
    "$name" > "$name.times"
  ffprobe -v error -show_entries format=start_time -of csv=p=0 "$name" > "$name.start"
done
# The pictures' end (the latest of a video packet's time plus its duration) less the start.
for name in "${matroska[@]}"; do
  ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,duration_time -of csv=p=0 "$name" |
    awk -F, -v start="$(cat "$name.start")" '$1 + $2 > end { end = $1 + $2 } END { printf "%.6f\n", end - start }' \
    > "$name.span"
done
touch offset.stamp

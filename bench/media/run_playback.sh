#!/usr/bin/env bash
# Playback pace in one command: builds the release benchmark, makes its media, and plays a clip
# that dropped frames, a transport stream and a rotated clip against the same pictures as a plain
# MP4 from 0, in the same run.
#   bench/media/run_playback.sh
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release playback_pace
data=build/bench/media/data
mkdir -p "$data"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
src="testsrc2=size=1920x1080:rate=30:duration=10"
x264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 -g 60)
# The plain clip, and the same stream in MPEG-TS and with a display matrix of 90 degrees.
[ -e "$data/pace_plain.mp4" ] || ff -f lavfi -i "$src" "${x264[@]}" "$data/pace_plain.mp4"
[ -e "$data/pace.ts" ] || ff -i "$data/pace_plain.mp4" -c copy "$data/pace.ts"
[ -e "$data/pace_rotated.mp4" ] || ff -i "$data/pace_plain.mp4" -c copy -metadata:s:v rotate=90 "$data/pace_rotated.mp4"
# The same pictures with gaps of 10 and 20 frames every 2 s, the rest kept at their own times.
keep="not(between(mod(n\,60)\,20\,29))*not(between(mod(n\,60)\,40\,49))"
[ -e "$data/pace_gaps.mp4" ] || ff -f lavfi -i "$src" -vf "select='$keep'" -fps_mode passthrough \
  "${x264[@]}" "$data/pace_gaps.mp4"
print_machine_load
build/bench/media/playback_pace "$data"

#!/usr/bin/env bash
# The audio benchmark in one command: builds the release benchmark, makes its media, then times
# the analysis of one window against a plain FFTW transform of the same length, and the CPU time
# of the playback path (4 stereo 48 kHz tracks for 20 s).   bench/audio/run.sh
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release audio_bench
data=build/bench/audio/data
mkdir -p "$data"
for i in 1 2 3 4; do
  out="$data/track$i.m4a"
  [ -f "$out" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
    -i "sine=frequency=$((220 * i)):sample_rate=48000:duration=22" -ac 2 -c:a aac "$out"
done
build/bench/audio/audio_bench "$data"

#!/usr/bin/env bash
# Lip sync and dropouts as heard, in one command:   bench/audio/run_lipsync.sh [seconds]   (default 60)
# Builds the release benchmark, makes 1080p30 media as long as the run and a sound whose samples
# tell their own time, then plays 1 and 3 tracks on an idle machine and again with six busy loops.
# Each run starts a private PulseAudio server of its own whose default sink is a null sink (it
# plays in real time; its monitor is the capture's source): tests/audio/private_sound_server.h.
# Per row: the picture's pace (picture seconds per second; below 1 the picture cannot keep up on
# this machine), the pumps' re-alignments, the heard offset (sound minus picture, ms: 5th, 50th,
# 95th percentile, largest size), the share of time within 45 ms, the longest stretch outside it
# (s), the capture's own latency (ms, already taken off; 0 where the back end does not report
# it, as cubeb's PulseAudio back end does not: the offsets then include the monitor's own delay),
# and the dropouts heard: silences inside the sound longer than 5 ms, how many and their length
# in all (ms).
# With LIPSYNC_TRACE=DIR, each run also writes its moments (heard offsets, re-alignments, output
# latency, dropouts) to DIR/<idle|busy>-<tracks>.txt (the earlier engine's to ...-before.txt).
#
# VELTO_BENCH_BEFORE runs an earlier engine beside this one, row by row, in the same run: either a
# built velto_bench_lipsync, or a git revision (VELTO_BENCH_BEFORE=3d92c66), whose tree is exported
# into build/bench/before-REV and built there with this benchmark's source (bench/common.sh).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
seconds=${1:-60}
trace_dir=${LIPSYNC_TRACE:-}
[ -z "$trace_dir" ] || mkdir -p "$trace_dir"
command -v pulseaudio >/dev/null || { echo "needs Debian's pulseaudio and pulseaudio-utils" >&2; exit 1; }
build_release velto_bench_lipsync
resolve_before bench/audio/lipsync_bench.cpp velto_bench_lipsync
data=build/bench/audio/lipsync
mkdir -p "$data"
length=$((seconds + 2))
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
video() {
  [ -e "$data/$1" ] && [ "$(cat "$data/$1.length" 2>/dev/null)" = "$length" ] && return
  ff -f lavfi -i "$2" -t "$length" -c:v libx264 -preset veryfast -pix_fmt yuv420p -maxrate 20M -bufsize 40M \
    -g 60 -keyint_min 60 -sc_threshold 0 -r 30 "$data/$1"
  echo "$length" > "$data/$1.length"
}
video track0.mp4 "testsrc2=size=1920x1080:rate=30"
video track1.mp4 "smptehdbars=size=1920x1080:rate=30,noise=alls=10:allf=t"
video track2.mp4 "testsrc=size=1920x1080:rate=30,hue=H=t"
# Left: a constant 0.5; right: the file time / 64 (float samples, so every one is exact).
ff -f lavfi -i "aevalsrc='0.5|t/64':s=48000:d=$length" -c:a pcm_f32le "$data/ramp.wav"

busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

header() {
  printf '%-14s %6s %7s %9s %9s %7s %7s %7s %8s %8s %11s %9s %8s %10s\n' engine tracks seconds picture_x realigned \
    p5_ms p50_ms p95_ms max_ms within% longest_out capture_ms dropouts dropout_ms
}
play() {  # binary, label, tracks, case
  local row
  row=$("$1" "$data" "$seconds" "$3" ${trace_dir:+"$trace_dir/$4-$3${5:-}.txt"} 2>/dev/null) || row="(failed)"
  printf '%-14s %s\n' "$2" "$row"
}
cases() {  # case
  for tracks in 1 3; do
    [ -z "$before" ] || play "$before" "${label#before }" "$tracks" "$1" -before
    play build/bench/audio/velto_bench_lipsync now "$tracks" "$1"
  done
}
echo "== idle"
print_machine_load
header
cases idle
print_machine_load
echo "== six busy loops"
for _ in 1 2 3 4 5 6; do (while :; do :; done) & busy+=($!); done
print_machine_load
header
cases busy
print_machine_load

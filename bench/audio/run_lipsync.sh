#!/usr/bin/env bash
# Lip sync as heard, in one command:   bench/audio/run_lipsync.sh [seconds]   (default 60)
# Builds the release benchmark, makes 1080p30 media as long as the run and a sound whose samples
# tell their own time, then plays 1 and 3 tracks on an idle machine and again with six busy loops.
# Each run starts a private PulseAudio server of its own whose default sink is a null sink (it
# plays in real time; its monitor is the capture's source): tests/audio/private_sound_server.h.
# Per row: the picture's pace (picture seconds per second; below 1 the picture cannot keep up on
# this machine), the pumps' re-alignments, the heard offset (sound minus picture, ms: 5th, 50th,
# 95th percentile, largest size), the share of time within 45 ms, the longest stretch outside it
# (s), and the capture's own latency (ms, already taken off; 0 where the back end does not report
# it, as cubeb's PulseAudio back end does not: the offsets then include the monitor's own delay).
# With LIPSYNC_TRACE=DIR, each run also writes its moments (heard offsets, re-alignments, output
# latency) to DIR/<idle|busy>-<tracks>.txt.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
seconds=${1:-60}
trace_dir=${LIPSYNC_TRACE:-}
[ -z "$trace_dir" ] || mkdir -p "$trace_dir"
command -v pulseaudio >/dev/null || { echo "needs Debian's pulseaudio and pulseaudio-utils" >&2; exit 1; }
build_release velto_bench_lipsync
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
  printf '%6s %7s %9s %9s %7s %7s %7s %8s %8s %11s %9s\n' tracks seconds picture_x realigned p5_ms p50_ms p95_ms max_ms \
    within% longest_out capture_ms
}
play() {  # tracks, case
  build/bench/audio/velto_bench_lipsync "$data" "$seconds" "$1" ${trace_dir:+"$trace_dir/$2-$1.txt"} 2>/dev/null
}
echo "== idle"
print_machine_load
header
for tracks in 1 3; do play "$tracks" idle; done
echo "== six busy loops"
for _ in 1 2 3 4 5 6; do (while :; do :; done) & busy+=($!); done
print_machine_load
header
for tracks in 1 3; do play "$tracks" busy; done

#!/usr/bin/env bash
# Playback while pushes arrive, in one command: builds the release benchmark, makes the engine
# benchmarks' media (three 1080p H.264 files with 60-frame GOPs and a sound file), and plays three
# tracks for 6 s with timelines or project pushes every 50, 30 and 10 ms (and audio mutes every
# 30 ms) against 6 s without pushes, in one run.   bench/engine/run_pushes.sh
#
# VELTO_BENCH_BEFORE runs an earlier engine first, for a before/after table in the same run: either
# a built velto_bench_pushes, or a git revision (VELTO_BENCH_BEFORE=bf70a86), whose tree is
# exported into build/bench/before-REV and built there with this benchmark's source, so that both
# play the same cases. Software Vulkan (lavapipe) unless VK_ICD_FILENAMES says otherwise.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release velto_bench_pushes
data=build/bench/engine/data
bench/engine/make_media.sh "$data"
media=("$data/hd60.mp4" "$data/hd60b.mp4" "$data/hd60c.mp4" "$data/tone10.wav")

resolve_before bench/engine/push_bench.cpp velto_bench_pushes

run_before_and_now build/bench/engine/velto_bench_pushes "$before" "$label" "${media[@]}"
if [ -n "$before" ]; then
  # The share of real time the playhead reached, case by case (the cases' names fill 24 columns).
  echo "== share of real time reached: before -> now"
  paste -d'\t' <(grep '%' "$then") <(grep '%' "$now") |
    awk -F'\t' '{ name = substr($1, 1, 24); split(substr($1, 25), b, " +"); split(substr($2, 25), a, " +");
                  printf "%-24s %6s -> %6s\n", name, b[5], a[5] }'
fi

#!/usr/bin/env bash
# Playback while pushes arrive, in one command: builds the release benchmark, makes the 1080p
# H.264 file of bench/engine/run.sh, and plays 3 s with pushes every 100, 50 and 30 ms (and audio
# mutes every 30 ms) against 3 s without pushes, in one run.   bench/engine/run_pushes.sh
# VELTO_BENCH_BEFORE=/path/to/velto_bench_pushes (built from an earlier commit) runs that build
# first, for a before/after comparison. Software Vulkan (lavapipe) unless VK_ICD_FILENAMES says
# otherwise.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release velto_bench_pushes
data=build/bench/engine/data
bench/engine/make_media.sh "$data"
use_software_vulkan
print_machine_load
if [ -n "${VELTO_BENCH_BEFORE:-}" ]; then
  echo "== before: $VELTO_BENCH_BEFORE"
  "$VELTO_BENCH_BEFORE" "$data/hd60.mp4" 2>/dev/null
  echo "== now"
fi
build/bench/engine/velto_bench_pushes "$data/hd60.mp4" 2>/dev/null

#!/usr/bin/env bash
# Real-time playback benchmark in one command:   bench/playback/run.sh [seconds]   (default 20)
# Builds the release benchmarks, makes three 1080p30 H.264 files, plays 1, 2 and 3 tracks through
# the engine's own frame loop on the real backend start-up (direct mode: frames presented per
# second, ticks missed at 30 fps, busy time per stage), then Debian's melt rendering the same
# composite of the same files to raw RGBA, with its qtblend transition (under Xvfb) and its
# composite transition.
# BENCH_MODES=serial|pipelined|both also runs the compositor harness around the same decoders
# (velto_bench_playback). VELTO_BENCH_BEFORE=/path/to/velto_bench_playback (built from an earlier
# commit) runs that build's serial harness path in the same run, for a before/after comparison.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
seconds=${1:-20}
frames=$((seconds * 30))
build_release velto_bench_playback velto_bench_engine_playback
data=build/bench/playback/data
bench/playback/make_media.sh "$data"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
if [ -n "${VELTO_BENCH_BEFORE:-}" ]; then
  echo "== before: $VELTO_BENCH_BEFORE"
  "$VELTO_BENCH_BEFORE" "$data" "$seconds" serial 2>/dev/null | sed 's/^RESULT serial /RESULT before /' | tee -a "$out"
  echo "== now"
fi
print_machine_load
build/bench/playback/velto_bench_engine_playback "$data" "$seconds" 2>/dev/null | tee -a "$out"
if [ -n "${BENCH_MODES:-}" ]; then
  echo
  build/bench/playback/velto_bench_playback "$data" "$seconds" "$BENCH_MODES" 2>/dev/null | tee -a "$out"
fi

# melt: track 0 full frame, tracks 1 and 2 at 50 % with opacity 0.5, in the same places as ours.
rects=("" "0 0 960 540 0.5" "960 540 960 540 0.5")
melt_fps() {  # transition tracks
  local transition=$1 count=$2 last=$((frames - 1)) args=() key=rect
  [ "$transition" = composite ] && key=geometry
  args+=("$data/track0.mp4" in=0 out=$last)
  for ((i = 1; i < count; i++)); do args+=(-track "$data/track$i.mp4" in=0 out=$last); done
  for ((i = 1; i < count; i++)); do
    args+=(-transition "$transition" a_track=0 b_track=$i in=0 out=$last always_active=1 "$key=${rects[$i]}")
  done
  local runner=()
  [ "$transition" = qtblend ] && runner=(xvfb-run -a)
  local start end
  start=$(date +%s.%N)
  if ! "${runner[@]}" melt -silent -profile atsc_1080p_30 "${args[@]}" \
    -consumer avformat:/dev/null f=rawvideo pix_fmt=rgba real_time=-1 an=1 >/dev/null 2>&1; then
    echo failed
    return
  fi
  end=$(date +%s.%N)
  echo "$frames / ($end - $start)" | bc -l
}

echo
printf '%-22s %6s %9s %12s %14s %14s %16s\n' "reference" tracks "frames/s" "engine /" "before /" \
  "harness serial /" "harness piped /"
for count in 1 2 3; do
  for transition in qtblend composite; do
    fps=$(melt_fps "$transition" "$count")
    engine=$(awk -v c="$count" '$1 == "RESULT" && $2 == "engine" && $3 == c {print $4}' "$out")
    before=$(awk -v c="$count" '$1 == "RESULT" && $2 == "before" && $3 == c {print $4}' "$out")
    serial=$(awk -v c="$count" '$1 == "RESULT" && $2 == "serial" && $3 == c {print $4}' "$out")
    piped=$(awk -v c="$count" '$1 == "RESULT" && $2 == "pipelined" && $3 == c {print $4}' "$out")
    if [ "$fps" = failed ]; then
      printf '%-22s %6d %9s\n' "melt $transition" "$count" "failed"
      continue
    fi
    ratio() { if [ -n "$1" ]; then echo "$(echo "scale=2; $1 / $fps" | bc -l)x"; else echo "-"; fi; }
    printf '%-22s %6d %9.1f %12s %14s %14s %16s\n' "melt $transition" "$count" "$fps" "$(ratio "$engine")" \
      "$(ratio "$before")" "$(ratio "$serial")" "$(ratio "$piped")"
  done
done

#!/usr/bin/env bash
# Playback with the frame caches against direct drawing, in one command: builds the release
# benchmark, makes the engine benchmarks' media (three 1080p30 H.264 files and a tone), and plays
# three tracks on canvases of 1920 x 1080, 3840 x 2160 and 7680 x 4320 at 24 and 60 fps with both
# caches' budget at 0 (direct drawing, the reference of each group), 64, 1024 and 4096 MiB, quiet
# and beside busy loops: the share of real time played and the sound's silent stretches in every
# row.   bench/engine/run_budgets.sh
#
# Then, at 60 fps on the first two canvases with the budget at 0 and 1024 MiB: a loop region of 2 s
# played again and again (each pass's share of real time; the later passes that kept time, not
# those racing to catch up on a pass that fell behind, and their mean share against direct) and
# seeks back into the stretch just played (median ms from the seek to its frame); then seeks 2 to 7
# frames behind the pause with the budget at 0 and 64 MiB (what a full cache keeps of the frames
# just played).
# VELTO_BENCH_SECONDS (3) sets each row's playback, VELTO_BENCH_BUSY (4) the busy loops of the
# loaded rows, VELTO_BENCH_ONLY=TEXT the rows whose label holds TEXT (e.g. "7680x4320 60"; several
# texts separated by '|', e.g. "region|seek back").
# VELTO_BENCH_BEFORE runs an earlier engine first, for a before/after table in the same run: either
# a built velto_bench_budgets, or a git revision (VELTO_BENCH_BEFORE=1330b08), whose tree is
# exported into build/bench/before-REV and built there with this benchmark's source, so that both
# play the same rows. Software Vulkan (lavapipe) unless VK_ICD_FILENAMES says otherwise.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release velto_bench_budgets
data=build/bench/engine/data
bench/engine/make_media.sh "$data"
media=("$data/hd60.mp4" "$data/hd60b.mp4" "$data/hd60c.mp4" "$data/tone10.wav")

resolve_before bench/engine/budget_bench.cpp velto_bench_budgets "# Playback with the frame caches against direct drawing"

run_before_and_now build/bench/engine/velto_bench_budgets "$before" "$label" "${media[@]}"
if [ -n "$before" ]; then
  # Row by row: the share of real time, that share against direct, and the silent stretches (count
  # and ms), before -> now. The rows' labels fill 28 columns.
  echo "== before -> now: real time, vs direct, silences / silent ms"
  paste -d'\t' <(grep '%' "$then" | grep -v '^region') <(grep '%' "$now" | grep -v '^region') |
    awk -F'\t' '{ name = substr($1, 1, 28); split(substr($1, 29), b, " +"); split(substr($2, 29), a, " +");
                  printf "%-28s %5s -> %5s  %6s -> %6s  %3s/%5s -> %3s/%5s\n", name, b[3], a[3], b[4], a[4], b[5], b[6], a[5], a[6] }'
  # The loop region's passes (share of real time), the later passes that kept time with their
  # share against direct, and the seeks back (median ms), before -> now.
  echo "== before -> now: loop region passes 1 / 2 / 3, later passes on time, their share vs direct"
  paste -d'\t' <(grep '^region' "$then") <(grep '^region' "$now") |
    awk -F'\t' '{ name = substr($1, 1, 28); split(substr($1, 29), b, " +"); split(substr($2, 29), a, " +");
                  printf "%-28s %5s -> %5s  %5s -> %5s  %5s -> %5s  %5s -> %5s  %6s -> %6s\n", name, b[2], a[2], b[3], a[3], b[4], a[4], b[5], a[5], b[7], a[7] }'
  echo "== before -> now: seeks back, median ms, of direct"
  paste -d'\t' <(grep -E '^seek (back|near) ' "$then") <(grep -E '^seek (back|near) ' "$now") |
    awk -F'\t' '{ name = substr($1, 1, 32); split(substr($1, 33), b, " +"); split(substr($2, 33), a, " +");
                  printf "%-32s %5s -> %5s ms  %6s -> %6s\n", name, b[2], a[2], b[6], a[6] }'
fi

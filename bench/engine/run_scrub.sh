#!/usr/bin/env bash
# Scrubbing in one command: builds velto-headless (release), makes 60 s of three different 1080p30
# H.264 files with 60-frame GOPs, and drives the program as the page does while the playhead is
# dragged (one seek_to per pointer event at 60 Hz, each sent once the previous one is answered):
# drags of +1, +2, +4, +8, -1, -2 and -4 frames per event for 3 s over 1 and 3 tracks, and random
# jumps every 50 and 100 ms, against the time one seek takes alone, in the same run; then the
# media-page preview scrubbed the same way. See scrub_drive.py for the figures.
#   bench/engine/run_scrub.sh
#
# VELTO_BENCH_BEFORE=REV first runs the same cases on velto-headless built from a git revision
# (its tree exported into build/bench/before-REV and built there), for a before/after table.
# Software Vulkan (lavapipe) unless VK_ICD_FILENAMES says otherwise.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release velto-headless
data=build/bench/engine/data
mkdir -p "$data"
long() {
  [ -e "$data/$1" ] || ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=60$2" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -bf 3 -g 60 -keyint_min 60 -sc_threshold 0 "$data/$1"
}
long scrub60a.mp4 ""
long scrub60b.mp4 ",vflip"
long scrub60c.mp4 ",negate,hflip"
media=("$PWD/$data/scrub60a.mp4" "$PWD/$data/scrub60b.mp4" "$PWD/$data/scrub60c.mp4")

use_software_vulkan
before=${VELTO_BENCH_BEFORE:-}
if [ -n "$before" ]; then
  tree=$(export_revision "$before")
  cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$tree/build" --target velto-headless -j4 >/dev/null
  print_machine_load
  echo "== before (${tree#build/bench/before-})"
  python3 bench/engine/scrub_drive.py "$tree/build/src/main/velto-headless" "${media[@]}"
  echo "== now"
fi
print_machine_load
python3 bench/engine/scrub_drive.py build/src/main/velto-headless "${media[@]}"
print_machine_load

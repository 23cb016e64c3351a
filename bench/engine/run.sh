#!/usr/bin/env bash
# Seek latency in one command: builds the release benchmark, makes a 1080p H.264 file with
# 60-frame GOPs, and measures seek_to -> presented frame against our decoder's floor (decode from
# the preceding key frame to the target, and conversion) in the same run.   bench/engine/run.sh
# Software Vulkan (lavapipe) unless VK_ICD_FILENAMES says otherwise.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release velto_bench_seek
data=build/bench/engine/data
bench/engine/make_media.sh "$data"
use_software_vulkan
build/bench/engine/velto_bench_seek "$data/hd60.mp4"

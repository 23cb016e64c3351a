#!/usr/bin/env bash
# The media benchmark in one command: builds the release benchmark, makes its media, and compares
# the decoder against the ffmpeg tool and the parallel import against one thread in the same run.
#   bench/media/run.sh
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release media_bench
data=build/bench/media/data
bench/media/make_bench_media.sh "$data"
build/bench/media/media_bench "$data"

#!/usr/bin/env bash
# Makes the fixture whose opening takes much CPU, with Debian's ffmpeg tool: one 4K picture of a
# high bitrate (noise, which the encoder cannot shrink) beside 3 s of a 440 Hz tone. Opening the
# file probes its streams, which decodes that picture on the opening thread: over a third of a
# second of CPU without a blocking call.
#   tests/audio/make_heavy_fixtures.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_heavy_fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "testsrc2=size=3840x2160:rate=30,noise=alls=30:allf=t:all_seed=1,trim=end_frame=1" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" \
  -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -c:a aac -b:a 128k heavy_4k.mp4
touch heavy.stamp

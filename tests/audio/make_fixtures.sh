#!/usr/bin/env bash
# Makes the audio and preview fixtures with Debian's ffmpeg tool.
#   tests/audio/make_fixtures.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# 4 s of stereo at 44100 Hz: a 440 Hz tone on the left, the time in seconds / 4 on the right, so
# that every sample tells where in the file it comes from.
ff -f lavfi -i "aevalsrc='0.5*sin(2*PI*440*t)|t/4':s=44100:d=4" -c:a flac -sample_fmt s16 ramp440.flac
# Mono at 22050 Hz, for the conversion to the mixer's channels and rate.
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=1" -c:a pcm_f32le mono.wav
# Six channels: the pump refuses them.
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
   -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" surround51.wav
# A preview clip: 160x120 at 25 fps for 2 s with a tone, and its RGBA oracle.
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=2" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -c:a aac -shortest clip.mp4
ff -i clip.mp4 -map 0:v -sws_flags bilinear -pix_fmt rgba -f rawvideo clip.mp4.rgba
# Sound without pictures, and a file with neither.
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -ac 2 tone.wav
printf '1\n00:00:00,000 --> 00:00:01,000\nhello\n' > subtitles.srt
touch stamp

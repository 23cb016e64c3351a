#!/usr/bin/env bash
# Makes the clips of the program suites with Debian's ffmpeg tool.
#   tests/platform/make_program_fixtures.sh OUT_DIR
# Solid colours, so that a thumbnail or the preview can be told apart by its mean colour alone.
set -euo pipefail
out=${1:?usage: make_program_fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# 1280x720 at 24 fps, 4 s: red (#e03020) for the first two seconds, green (#20c040) for the last two.
ff -f lavfi -i "color=c=0xe03020:s=1280x720:r=24:d=2" -f lavfi -i "color=c=0x20c040:s=1280x720:r=24:d=2" \
   -filter_complex "[0:v][1:v]concat=n=2:v=1:a=0" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 24 \
   red_then_green.mp4

# A wide (16:9) blue picture and a tall (9:16) yellow one, 6 s at 24 fps each: their shapes in the
# preview show how the canvas fits them.
ff -f lavfi -i "color=c=0x2040e0:s=640x360:r=24:d=6" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 24 wide.mp4
ff -f lavfi -i "color=c=0xe0c020:s=360x640:r=24:d=6" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 24 tall.mp4

# A card as cameras and phones fill it: names and extensions in capitals.
mkdir -p camera
ff -i red_then_green.mp4 -c copy -f mp4 camera/VID_0001.MP4
ff -i red_then_green.mp4 -c copy -f mp4 camera/C0001.MP4
ff -i red_then_green.mp4 -c copy -f mov camera/IMG_0001.MOV
ff -f lavfi -i "color=c=0xe03020:s=1280x720" -frames:v 1 -f image2 camera/DSC_0001.JPG

# A folder of files that cannot be imported beside one that can: an empty file, a text file and a
# clip cut before its index (the encoder writes the index at the end), each named .mp4.
mkdir -p unreadable
cp red_then_green.mp4 unreadable/red_then_green.mp4
: > unreadable/empty.mp4
printf 'Shopping list: milk, bread, tape.\n' > unreadable/notes.mp4
head -c "$(( $(stat -c %s red_then_green.mp4) / 2 ))" red_then_green.mp4 > unreadable/cut_before_index.mp4
touch stamp

#!/usr/bin/env bash
# Makes the clips whose display matrix turns or mirrors their pictures, as phones and some cameras
# write them, with their RGBA oracles: ffmpeg's own decode, which applies the display matrix.
#   tests/media/make_rotated_fixtures.sh OUT_DIR
# Every picture has four flat quarters (yellow top-left, green top-right, red bottom-left, black
# bottom-right, with the frame number in the blue channel), so each turn and mirror shows apart.
set -euo pipefail
out=${1:?usage: make_rotated_fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

quarters() {  # quarters SIZE OUTPUT: 25 fps, 1 s, H.264 with B-frames in MP4
  ff -f lavfi -i "color=c=black:s=$1:r=25:d=1,format=yuv444p" \
     -vf "geq=r='255*lt(X,W/2)':g='255*lt(Y,H/2)':b='mod(N*9,250)',format=yuv420p" \
     -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 -g 25 -qp 10 "$2"
}

# Writes the matrix (a, b, c, d; 16.16 fixed point) into the first track header of an MP4 file, as
# a camera does: ffmpeg's own tools set rotations only.
set_matrix() {  # set_matrix FILE A B C D
  python3 - "$@" <<'PY'
import struct, sys
path, a, b, c, d = sys.argv[1], *map(int, sys.argv[2:])
data = bytearray(open(path, "rb").read())
at = data.index(b"tkhd") - 4
offset = at + (60 if data[at + 8] == 1 else 48)
data[offset:offset + 36] = struct.pack(">9i", a << 16, b << 16, 0, c << 16, d << 16, 0, 0, 0, 1 << 30)
open(path, "wb").write(data)
PY
}

quarters 160x96 quarters.mp4
for turn in 90 180 270; do
  ff -i quarters.mp4 -c copy -metadata:s:v:0 rotate=$turn "rotate_$turn.mp4"
done
# A mirror (shown x = -x), and a mirror across the diagonal (shown x = y, shown y = x).
cp quarters.mp4 mirror.mp4
set_matrix mirror.mp4 -1 0 0 1
cp quarters.mp4 mirror_diagonal.mp4
set_matrix mirror_diagonal.mp4 0 1 1 0
# Larger than a thumbnail: shown 360x640, its thumbnail 180x320.
quarters 640x360 wide.mp4
ff -i wide.mp4 -c copy -metadata:s:v:0 rotate=90 rotate_90_wide.mp4

for name in quarters rotate_90 rotate_180 rotate_270 mirror mirror_diagonal; do
  ff -i "$name.mp4" -sws_flags bilinear -pix_fmt rgba -f rawvideo "$name.mp4.rgba"
done
# The thumbnail oracle of the larger clip: frame 10 as shown, scaled to 180x320.
ff -i rotate_90_wide.mp4 -vf "select=eq(n\,10),scale=180:320" -frames:v 1 -sws_flags bilinear -pix_fmt rgba \
   -f rawvideo rotate_90_wide_thumb.rgba
touch rotated.stamp

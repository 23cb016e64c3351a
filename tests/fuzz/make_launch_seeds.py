#!/usr/bin/env python3
"""Makes the hand-over message fuzz target's seed corpus: messages laid out as a second launch
sends them (little-endian u32 total byte count, frame count, then per frame its length and
bytes; frame 0 is the working directory).
    tests/fuzz/make_launch_seeds.py OUT_DIR"""
import os
import struct
import sys


def message(frames):
    body = struct.pack("<I", len(frames))
    for frame in frames:
        body += struct.pack("<I", len(frame)) + frame
    return struct.pack("<I", len(body)) + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "open_file": [b"/home/user", b"/usr/bin/velto", b"clip.mp4"],
        "deep_link": [b"/", b"/usr/bin/velto", b"velto://project/abc"],
        "empty_args": [b"/tmp", b"/usr/bin/velto", b"", b""],
        "utf8": ["/home/\u00e9l\u00e8ve".encode(), b"/usr/bin/velto", "\u6620\u50cf.mov".encode(), b"\xff\xfe"],
        "program_only": [b"/", b"velto"],
    }
    for name, frames in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(message(frames))
    with open(os.path.join(out, "stamp"), "w"):
        pass


main()

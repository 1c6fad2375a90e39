#!/usr/bin/env python3
"""Which of the decoder's frames a screenshot shows.

Usage: frame_match.py SHOT.rgb WIDTH HEIGHT FRAME_DIR
SHOT.rgb holds WIDTH x HEIGHT pixels as R, G, B bytes (a screenshot of the picture); FRAME_DIR
holds the decoder's frames as zrvdump --rgb --format 3 writes them (B, G, R, X, top-down), named
so that sorting them by name puts them in order. Prints the number (from 1) of the frame that
matches exactly, or 0 and the closest frame's number and mean difference when none does.
"""
import os
import sys


def main():
    shot_file, width, height, frame_dir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    with open(shot_file, "rb") as f:
        shot = f.read()
    pixels = width * height
    if len(shot) != pixels * 3:
        print("0 0 size")
        return 0
    # The screenshot rearranged into the frame files' B, G, R order without the spare byte.
    wanted = bytearray(pixels * 3)
    wanted[0::3], wanted[1::3], wanted[2::3] = shot[2::3], shot[1::3], shot[0::3]
    names = sorted(os.listdir(frame_dir))
    best, best_difference = 0, None
    for number, name in enumerate(names, 1):
        with open(os.path.join(frame_dir, name), "rb") as f:
            frame = f.read()
        if len(frame) != pixels * 4:
            continue
        bgr = bytearray(pixels * 3)
        bgr[0::3], bgr[1::3], bgr[2::3] = frame[0::4], frame[1::4], frame[2::4]
        if bgr == wanted:
            print(number)
            return 0
        step = max(1, pixels // 4096) * 3  # a sample is enough to name the closest
        difference = sum(abs(bgr[i] - wanted[i]) for i in range(0, len(bgr), step)) / (len(bgr) // step)
        if best_difference is None or difference < best_difference:
            best, best_difference = number, difference
    print(f"0 {best} {best_difference:.2f}")
    return 0


sys.exit(main())

#!/usr/bin/env python3
"""Writes a 16 x 16, 32-bit icon file: the status window's and the dialog frame's test icon."""
import struct
import sys

size = 16
pixels = bytearray()
for y in range(size):
    for x in range(size):
        inside = 3 <= x < 13 and 3 <= y < 13
        pixels += bytes((40, 40, 200, 255)) if inside else bytes((200, 200, 200, 255))
mask = bytes(4 * size)  # 1-bit AND mask, rows padded to 32 bits: all opaque
header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
image = header + bytes(pixels) + mask
directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
with open(sys.argv[1], "wb") as out:
    out.write(directory + image)

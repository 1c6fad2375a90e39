#!/usr/bin/env python3
"""Compares what `vidconv dump` wrote for a source and for the Zerva movie made from it.

zerva_compare.py frames WANT_DIR GOT_DIR MIN_PSNR [--alpha MAX_MEAN]
    The same frame files, each of the same size; every frame's luma (BT.601 weights of bytes 0-2)
    within MIN_PSNR dB (the movie keeps colour at half resolution, luma at full; the colour
    PSNR is printed too). With --alpha the alpha bytes must differ by at most MAX_MEAN on average and not
    be all 0 in the source; without it the movie's alpha bytes must all be 0.
zerva_compare.py sound WANT.wav GOT.wav MIN_SNR
    Both 16-bit PCM of the same rate and channels and length (within 64 sample frames or 0.1
    %, what the sound reader's length rules round away); the signal-to-noise ratio of GOT
    against WANT over their common part at least MIN_SNR dB ("inf": the same samples).
Prints the figures; exits 1 with the reason on a mismatch.
"""
import math
import os
import struct
import sys


def fail(text):
    print("mismatch: " + text)
    sys.exit(1)


def frames(want_dir, got_dir, min_psnr, alpha_max_mean):
    want = sorted(os.listdir(want_dir))
    got = sorted(os.listdir(got_dir))
    if want != got:
        fail("files: want %s, got %s" % (want, got))
    worst = float("inf")
    worst_luma = float("inf")
    worst_alpha = 0.0
    for name in want:
        a = open(os.path.join(want_dir, name), "rb").read()
        b = open(os.path.join(got_dir, name), "rb").read()
        if len(a) != len(b):
            fail("%s: %d bytes, want %d" % (name, len(b), len(a)))
        square = 0
        luma_square = 0.0
        count = 0
        alpha_sum = 0
        alpha_seen = 0
        for at in range(0, len(a), 4):
            for channel in range(3):
                d = a[at + channel] - b[at + channel]
                square += d * d
            count += 3
            luma = 0.114 * (a[at] - b[at]) + 0.587 * (a[at + 1] - b[at + 1]) + 0.299 * (a[at + 2] - b[at + 2])
            luma_square += luma * luma
            alpha_sum += abs(a[at + 3] - b[at + 3])
            alpha_seen |= a[at + 3]
            if alpha_max_mean is None and b[at + 3]:
                fail("%s: alpha byte %d where the movie has no alpha" % (name, b[at + 3]))
        mse = square / count
        psnr = float("inf") if mse == 0 else 10 * math.log10(255 * 255 / mse)
        luma_mse = luma_square / (len(a) // 4)
        luma_psnr = float("inf") if luma_mse == 0 else 10 * math.log10(255 * 255 / luma_mse)
        worst = min(worst, psnr)
        worst_luma = min(worst_luma, luma_psnr)
        if luma_psnr < min_psnr:
            fail("%s: luma PSNR %.2f dB, below %.2f" % (name, luma_psnr, min_psnr))
        if alpha_max_mean is not None:
            mean = alpha_sum / (len(a) // 4)
            worst_alpha = max(worst_alpha, mean)
            if not alpha_seen:
                fail("%s: the source's alpha is all 0" % name)
            if mean > alpha_max_mean:
                fail("%s: alpha differs by %.2f on average, above %.2f" % (name, mean, alpha_max_mean))
    text = "%d frames, worst luma PSNR %.2f dB, colour %.2f dB" % (len(want), worst_luma, worst)
    if alpha_max_mean is not None:
        text += ", worst mean alpha difference %.2f" % worst_alpha
    print(text)


def read_wave(path):
    data = open(path, "rb").read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail("%s is no wave file" % path)
    at = 12
    fmt = None
    samples = None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = body
        at += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] != 1 or fmt[5] != 16:
        fail("%s is no 16-bit PCM wave file" % path)
    return fmt[2], fmt[1], struct.unpack("<%dh" % (len(samples) // 2), samples[: len(samples) // 2 * 2])


def sound(want_path, got_path, min_snr):
    want_rate, want_channels, want = read_wave(want_path)
    got_rate, got_channels, got = read_wave(got_path)
    if (want_rate, want_channels) != (got_rate, got_channels):
        fail("format %d Hz x %d, want %d Hz x %d" % (got_rate, got_channels, want_rate, want_channels))
    slack = max(64, len(want) // want_channels // 1000)
    if abs(len(want) - len(got)) > slack * want_channels:
        fail("%d samples, want %d" % (len(got) // got_channels, len(want) // want_channels))
    common = min(len(want), len(got))
    signal = sum(v * v for v in want[:common])
    noise = sum((want[i] - got[i]) ** 2 for i in range(common))
    snr = float("inf") if noise == 0 else 10 * math.log10(max(signal, 1) / noise)
    print("%d Hz x %d, %d samples (want %d), SNR %.2f dB" %
          (got_rate, got_channels, len(got) // got_channels, len(want) // want_channels, snr))
    if snr < min_snr:
        fail("SNR %.2f dB, below %.2f" % (snr, min_snr))


def main(argv):
    if len(argv) >= 4 and argv[0] == "frames":
        alpha = float(argv[5]) if len(argv) == 6 and argv[4] == "--alpha" else None
        frames(argv[1], argv[2], float(argv[3]), alpha)
    elif len(argv) == 4 and argv[0] == "sound":
        sound(argv[1], argv[2], float(argv[3]))
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])

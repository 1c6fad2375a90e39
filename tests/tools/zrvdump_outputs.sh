#!/usr/bin/env bash
# zrvdump --rgb and --audio: one picture file per frame of the right size in formats 3, 10 and
# 15, and a wave file holding the track's sound; a bad format code is refused. Output folders
# are created; --cpu restricts the routines: the planes are the same whatever the instruction
# set, the plain converters differ from the vector ones within their tolerance.
set -u
zrvdump=$1 zrvinfo=$2 movie=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r width height < <("$zrvinfo" "$movie" | sed -n 's/^picture *\([0-9]*\) x \([0-9]*\)$/\1 \2/p')
frames=$("$zrvinfo" "$movie" | sed -n 's/^frames *\([0-9]*\) .*/\1/p')
for case in "3 4" "10 2" "15 1.5"; do
  set -- $case
  mkdir -p "$work/$1"
  "$zrvdump" "$movie" --rgb "$work/$1" --format "$1" || exit 1
  expected=$(awk "BEGIN { print int($width * $height * $2) }")
  [ "$(ls "$work/$1" | wc -l)" = "$frames" ] || { echo "format $1: not one file per frame"; exit 1; }
  size=$(stat -c %s "$work/$1/$(printf %04d "$frames").bgra")
  [ "$size" = "$expected" ] || { echo "format $1: $size bytes, expected $expected"; exit 1; }
done
"$zrvdump" "$movie" --audio 0 "$work/sound.wav" || exit 1
[ "$(head -c 4 "$work/sound.wav")" = "RIFF" ] || { echo "no wave file"; exit 1; }
[ "$(stat -c %s "$work/sound.wav")" -gt 1000 ] || { echo "no sound"; exit 1; }
if "$zrvdump" "$movie" --rgb "$work" --format 16 2>/dev/null; then echo "format 16 accepted"; exit 1; fi
# Folders that are not there yet, one inside the other.
"$zrvdump" "$movie" --rgb "$work/new/rgb" --planes "$work/new/planes" || { echo "folders not created"; exit 1; }
[ "$(ls "$work/new/rgb" | wc -l)" = "$frames" ] && [ -s "$work/new/planes/frames.txt" ] || { echo "nothing in the new folders"; exit 1; }
levels="plain best"
grep -qw sse2 /proc/cpuinfo && levels="$levels sse2"
grep -qw avx2 /proc/cpuinfo && levels="$levels avx2"
for level in $levels; do
  "$zrvdump" "$movie" --cpu "$level" --rgb "$work/cpu/$level/rgb" --planes "$work/cpu/$level/planes" || { echo "--cpu $level failed"; exit 1; }
  diff -rq "$work/cpu/plain/planes" "$work/cpu/$level/planes" >/dev/null || { echo "--cpu $level: the planes differ from plain"; exit 1; }
done
python3 - "$work/cpu/plain/rgb" "$work/cpu/best/rgb" <<'PY' || exit 1
import os, sys
plain, best = sys.argv[1], sys.argv[2]
largest = 0
for name in sorted(os.listdir(plain)):
    a = open(os.path.join(plain, name), "rb").read()
    b = open(os.path.join(best, name), "rb").read()
    largest = max(largest, max(abs(x - y) for x, y in zip(a, b)))
print(f"plain and best converters differ by at most {largest}")
# Vector converters (every x86-64 has SSE2) round differently; luma above 235 can reach 27.
sys.exit(0 if 0 < largest <= 27 else 1)
PY
if "$zrvdump" "$movie" --cpu mmx --rgb "$work/x" 2>/dev/null; then echo "--cpu mmx accepted"; exit 1; fi
echo "zrvdump outputs: 1 passed, 0 failed"

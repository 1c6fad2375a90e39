#!/usr/bin/env bash
# zrvdump --rgb and --audio: one picture file per frame of the right size in formats 3, 10 and
# 15, and a wave file holding the track's sound; a bad format code is refused.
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
echo "zrvdump outputs: 1 passed, 0 failed"

#!/bin/bash
# zrvenc as a user runs it: movies from the test sequence and from raw frames, with sound; bad
# arguments give a clear message and exit code 1.
zrvenc=$1 zrvinfo=$2 make_wav=$3 dir=$4
rm -rf "$dir" && mkdir -p "$dir" || exit 1
failures=0

fails_with() {  # expected message, then the arguments
  local expected=$1
  shift
  local out code
  out=$("$zrvenc" "$@" 2>&1 </dev/null)
  code=$?
  if [ $code -ne 1 ] || [[ "$out" != *"$expected"* ]]; then
    echo "FAIL: zrvenc $* gave code $code and: $out (expected: $expected)"
    failures=$((failures + 1))
  fi
}

fails_with "no output file given"
fails_with "give either --test or --input" "$dir/a.zrv"
fails_with "give either --test or --input" "$dir/a.zrv" --test --input x
fails_with "unknown option --fast" "$dir/a.zrv" --test --fast
fails_with "--quality needs a number from 0 to 100" "$dir/a.zrv" --test --quality 101
fails_with "--quality needs a number from 0 to 100" "$dir/a.zrv" --test --quality
fails_with "--version needs f, g, h or i" "$dir/a.zrv" --test --version j
fails_with "--size needs WIDTHxHEIGHT" "$dir/a.zrv" --test --size 640
fails_with "--rate needs N or N/D" "$dir/a.zrv" --test --rate 0
fails_with "--scaling needs a mode from 0 to 6" "$dir/a.zrv" --test --scaling 9
fails_with "--input needs --size" "$dir/a.zrv" --input "$dir/none.raw" --frames 2
fails_with "cannot open $dir/none.raw" "$dir/a.zrv" --input "$dir/none.raw" --size 8x8 --frames 2
fails_with "more than one output file given" "$dir/a.zrv" "$dir/b.zrv" --test
fails_with "$dir/none.wav: " "$dir/a.zrv" --test --size 32x32 --frames 2 --wav "$dir/none.wav"

# Raw frames: 3 frames of 8 x 8 in the file, 4 asked.
head -c $((8 * 8 * 4 * 3)) /dev/zero >"$dir/frames.raw"
fails_with "holds 3 whole frames of 8 x 8; 4 were asked" "$dir/a.zrv" --input "$dir/frames.raw" --size 8x8 --frames 4
out=$("$zrvenc" "$dir/raw.zrv" --input - --size 8x8 --frames 3 --version g --grey <"$dir/frames.raw") || { echo "FAIL: raw input: $out"; failures=$((failures + 1)); }
[[ "$out" == "$dir/raw.zrv: 3 frames of 8 x 8, "*" bytes, "*" kbit/s" ]] || { echo "FAIL: raw report: $out"; failures=$((failures + 1)); }

# The test sequence with two sound tracks from a wave file of our own.
"$make_wav" "$dir/tone.wav" || exit 1
out=$("$zrvenc" "$dir/test.zrv" --test --size 64x48 --frames 15 --rate 30000/1001 --quality 60 --key 5 --alpha \
      --version h --scaling 2 --wav "$dir/tone.wav" --wav "$dir/tone.wav" --audio-quality 30) ||
  { echo "FAIL: test sequence: $out"; failures=$((failures + 1)); }
[[ "$out" =~ ^"$dir/test.zrv: 15 frames of 64 x 48, "[0-9]+" bytes, "[0-9.]+" kbit/s"$ ]] || { echo "FAIL: report: $out"; failures=$((failures + 1)); }
info=$("$zrvinfo" "$dir/test.zrv" 2>&1)
for want in "picture +64 x 48" "track 1: id 1, 11025 Hz, mono" "frames +15"; do
  [[ "$info" =~ $want ]] || { echo "FAIL: zrvinfo lacks '$want': $info"; failures=$((failures + 1)); }
done

[ $failures -eq 0 ] && echo "all zrvenc command checks passed"
exit $failures

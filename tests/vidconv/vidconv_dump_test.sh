#!/bin/bash
# vidconv as a user runs it: "vidconv dump" on one input of each kind, its frame files compared
# byte for byte with the frames the fixture maker wrote beside the inputs; the information
# command; every usage and error case with its text and exit code.
#
# usage: vidconv_dump_test.sh VIDCONV FIXTURES WORK [WINE_RUN]
#   FIXTURES holds the inputs and expect/NAME/ (make_vidconv_fixtures); WINE_RUN runs the Windows
#   build under wine64.
set -u
vidconv=$1 fixtures=$2 work=$3 wine_run=${4:-}
rm -rf "$work" && mkdir -p "$work" || exit 1
[ -d "$fixtures/expect" ] || { echo "FAIL: no fixtures in $fixtures"; exit 1; }
failures=0 later=0

# Under Wine, a prefix of this test's own (made once, beside the work folder), one server kept
# running for the whole run and one display: a Wine start per command is what costs.
cleanup=()
trap 'for pid in "${cleanup[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
if [ -n "$wine_run" ]; then
  export ZERVA_WINEPREFIX=$(cd "$work/.." && pwd)/wineprefix
  export WINEPREFIX=$ZERVA_WINEPREFIX
  [ -f "$WINEPREFIX/.zerva-ready" ] || "$wine_run" cmd /c exit >/dev/null 2>&1 </dev/null
  wineserver=$(dirname "${ZERVA_WINE:-/usr/lib/wine/wine64}")/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
  # Started here, outside any capture of output: a server that a captured run started would hold
  # that capture open for as long as it lives.
  "$wineserver" -f -p >/dev/null 2>&1 </dev/null &
  cleanup+=($!)
  if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 640x480x24 3>"$work/display" >/dev/null 2>&1 </dev/null &
    cleanup+=($!)
    for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$work/display")
  fi
fi

# Paths the program is given: Windows paths under Wine.
path_for_program() {
  if [ -n "$wine_run" ]; then echo "Z:$(echo "$1" | tr / '\\')"; else echo "$1"; fi
}

# Runs vidconv in the fixture folder; sets out and code.
run() {
  if [ -n "$wine_run" ]; then
    out=$(cd "$fixtures" && "$wine_run" "$vidconv" "$@" 2>&1 </dev/null)
    code=$?
    out=$(printf '%s' "$out" | tr -d '\r' | grep -v '^X connection to ')
  else
    out=$(cd "$fixtures" && "$vidconv" "$@" 2>&1 </dev/null)
    code=$?
  fi
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The frame files of a dump against the expected ones: the same names, the same bytes.
same_frames() {  # expected folder, dumped folder
  local want got
  want=$(cd "$1" && ls | sort | tr '\n' ' ')
  got=$(cd "$2" 2>/dev/null && ls | sort | tr '\n' ' ')
  [ "$want" = "$got" ] || { echo "files: want [$want] got [$got]"; return 1; }
  for file in $want; do
    cmp -s "$1/$file" "$2/$file" || { echo "$file differs"; return 1; }
  done
}

# One row of the table: the input, the bits asked, the expected folder, and "now" for kinds the
# reader opens in this build or "later" for kinds whose reader has not landed yet.
dump_row() {  # input bits expected status
  local input=$1 bits=$2 expected=$3 status=$4
  local folder="$work/dump/$expected"
  local start=$(date +%s%N)
  run dump "$input" --frames "$(path_for_program "$folder")" --bits "$bits"
  local took=$(( ($(date +%s%N) - start) / 1000000 ))
  local result
  if [ "$code" -ne 0 ]; then
    result="exit $code: $out"
  else
    result=$(same_frames "$fixtures/expect/$expected" "$folder") && result=ok
  fi
  if [ "$result" = ok ]; then
    echo "ok: dump $input --bits $bits ($took ms)"
    [ "$status" = later ] && echo "note: $input now opens: its row can become 'now'"
  elif [ "$status" = later ] && [ "$code" -eq 1 ] && [[ "$out" == *"Error opening: "* ]]; then
    echo "later: dump $input --bits $bits does not open yet ($out)"
    later=$((later + 1))
  else
    fail "dump $input --bits $bits: $result"
  fi
}

#        input          bits  expected         status
dump_row still24.bmp    32    still24.bmp      now
dump_row still24.tga    32    still24.tga      now
# Under Wine, DirectShow (tried before PNG) opens PNG files through GStreamer and delivers no
# picture; the PNG kind is reached natively.
if [ -z "$wine_run" ]; then
  dump_row still24.png  32    still24.png      now
fi
dump_row still8.pcx     32    still8.pcx       now
dump_row still8.pcx     8     still8.pcx-8     now
dump_row "img??.bmp"    32    numbered         now
dump_row stills.lst     32    stills.lst       now
dump_row frames.raw     32    frames.raw       now
dump_row frames.raw     8     frames.raw-8     now
dump_row picture.rla    32    picture.rla      now
dump_row tone.wav       32    tone.wav         now
dump_row movie.zrv      32    movie.zrv        now
dump_row movie.skn      32    movie.skn        now
dump_row anim.flc       32    anim.flc         now
dump_row anim.flc       8     anim.flc-8       now
dump_row rle.avi        32    rle.avi          now
# Under Wine, DirectShow reads uncompressed AVIs before the AVI kind.
if [ -z "$wine_run" ]; then
  dump_row plain.avi    32    plain.avi        now
fi

# The sound through the sound reader into a wave file, in the source's own format: the same
# bytes as the wave fixture, and the Skarn movie's track as the fixture maker coded it.
sound_row() {  # input expected-wave
  local input=$1 expected=$2
  local wave="$work/dump/$(basename "$input").wav"
  run dump "$input" --sound "$(path_for_program "$wave")"
  if [ "$code" -ne 0 ]; then
    fail "dump $input --sound: exit $code: $out"
  elif ! cmp -s "$fixtures/$expected" "$wave"; then
    fail "dump $input --sound: the wave file differs from $expected"
  else
    echo "ok: dump $input --sound"
  fi
}
sound_row tone.wav      tone.wav
sound_row movie.skn     expect/movie.skn.wav

# The output rate and size through the dump: 24 frames per second from a 12-per-second movie
# repeats every frame; --size 16x8 halves the pictures; --bits 8 adds the index and palette files.
folder="$work/dump/rate"
run dump movie.zrv --frames "$(path_for_program "$folder")" --rate 24/1
if [ "$code" -ne 0 ]; then
  fail "dump --rate 24/1: exit $code: $out"
else
  expected="$fixtures/expect/movie.zrv"
  for pair in 0001:0001 0002:0001 0003:0002 0004:0002 0005:0003 0006:0003; do
    cmp -s "$folder/${pair%%:*}.bgra" "$expected/${pair##*:}.bgra" || fail "dump --rate 24/1: frame ${pair%%:*} is not source frame ${pair##*:}"
  done
  [ -e "$folder/0007.bgra" ] && fail "dump --rate 24/1 wrote more than 6 frames"
fi
folder="$work/dump/size"
run dump movie.zrv --frames "$(path_for_program "$folder")" --size 16x8 --bits 8
if [ "$code" -ne 0 ]; then
  fail "dump --size 16x8 --bits 8: exit $code: $out"
else
  [[ "$out" == *"3 frames of 16 x 8 (8 bits)"* ]] || fail "dump --size 16x8 --bits 8 says: $out"
  for n in 0001 0002 0003; do
    [ "$(stat -c %s "$folder/$n.bgra" 2>/dev/null)" = 512 ] && [ "$(stat -c %s "$folder/$n.idx" 2>/dev/null)" = 128 ] &&
      [ "$(stat -c %s "$folder/$n.pal" 2>/dev/null)" = 768 ] || fail "dump --size 16x8 --bits 8: files of frame $n"
  done
fi

# Exit code and a text the output must hold.
expect_run() {  # code, text, then the arguments
  local want_code=$1 want_text=$2
  shift 2
  run "$@"
  if [ "$code" -ne "$want_code" ] || [[ "$out" != *"$want_text"* ]]; then
    fail "vidconv $* gave $code and: $out (expected $want_code and: $want_text)"
  fi
}

# Usage errors: exit code 2.
expect_run 2 "usage: vidconv IN OUT [picture switches] [+ sound switches]"
expect_run 2 "no input given" dump
expect_run 2 "give the output folder with --frames DIR" dump movie.zrv
expect_run 2 "--bits needs 8 or 32" dump movie.zrv --frames x --bits 7
expect_run 2 "--size needs WIDTHxHEIGHT" dump movie.zrv --frames x --size 320
expect_run 2 "--rate needs N or N/D" dump movie.zrv --frames x --rate 0
expect_run 2 "unknown option --fast" dump movie.zrv --frames x --fast
expect_run 2 "--bits needs 8 or 16" dump tone.wav --sound x.wav --bits 32
expect_run 2 "give the output folder with --frames DIR or the wave file with --sound OUT.wav" dump tone.wav --frames x --sound x.wav
expect_run 2 "unknown sound switch or extra text: /Q" dump tone.wav --sound x.wav + /Q
expect_run 1 "Error opening" dump missing.wav --sound x.wav
expect_run 2 "more than one input given: b.zrv" dump movie.zrv b.zrv --frames x
expect_run 2 "only one lone +" movie.zrv + /B8 + /R2
expect_run 2 "no input given" /Z1 /W20
# Failures: exit code 1 with one clear line.
expect_run 1 "unknown switch or extra text: /K5" movie.zrv /K5 out.avi /W32
expect_run 1 "unknown switch or extra text: b.avi /Q" movie.zrv a.avi b.avi /Q
expect_run 2 "movie.zrv has no sound: the sound switches need an output or an input with sound: /R22050" movie.zrv + /R22050
# The file name stays whole: nothing in a path is read as a switch.
mkdir -p "$work/vids"
expect_run 0 "a.avi: 3 frames of 32 x 16" movie.zrv "$(path_for_program "$work/vids/a.avi")" /O /V0
[ -s "$work/vids/a.avi" ] || fail "movie.zrv was not converted into $work/vids/a.avi"

# A missing input: the library's own text.
expect_run 1 "Error opening: missing.zrv" missing.zrv
expect_run 1 "Error opening: missing.zrv" dump missing.zrv --frames "$(path_for_program "$work/missing")"

# Information on a still and on a movie.
run still24.bmp
if [ "$code" -eq 0 ]; then
  for want in "format        BMP still image (code 3)" "source        10 x 6, 24 bits" "frames        1 in the source"; do
    [[ "$out" == *"$want"* ]] || fail "information lacks '$want': $out"
  done
else
  echo "later: information on still24.bmp ($out)"
  later=$((later + 1))
fi
run movie.zrv "/(-2" /A24 /M
if [ "$code" -eq 0 ]; then
  for want in "format        Zerva (code 131)" "scaled        64 x 16" "output rate   24/1" "frames        3 in the source, 3 in the range, 6 delivered"; do
    [[ "$out" == *"$want"* ]] || fail "information lacks '$want': $out"
  done
else
  echo "later: information on movie.zrv ($out)"
  later=$((later + 1))
fi

# Progress texts go to a terminal only, on one line that ends before the result.
if [ -z "$wine_run" ] && command -v script >/dev/null; then
  shown=$(cd "$fixtures" && script -qec "'$vidconv' dump movie.zrv --frames '$work/dump/tty'" /dev/null | od -An -c | tr -d ' \n')
  [[ "$shown" == *'\rProcessingframe1of3...\rProcessingframe2of3...\rProcessingframe3of3...\r\nmovie.zrv:'* ]] ||
    fail "progress on a terminal: $shown"
  run dump movie.zrv --frames "$work/dump/no_tty"
  [[ "$out" != *Processing* ]] || fail "progress texts without a terminal: $out"
fi

# Ctrl+C: the next progress text answers "cancel", the reader stops cleanly, the command says how
# many frames it wrote and ends with code 1 (natively: a signal to a program under Wine reaches
# Wine, not the program). 25000 frames at 100000 per second from a 12-per-second movie.
if [ -z "$wine_run" ]; then
  (cd "$fixtures" && exec "$vidconv" dump movie.zrv --frames "$work/dump/cancel" --rate 100000 >"$work/cancel.txt" 2>&1) &
  pid=$!
  # Once frames arrive the program watches Ctrl+C.
  for _ in $(seq 1 300); do [ -e "$work/dump/cancel/0002.bgra" ] && break; sleep 0.1; done
  kill -INT $pid
  wait $pid
  code=$?
  out=$(cat "$work/cancel.txt")
  written=$(ls "$work/dump/cancel" 2>/dev/null | wc -l)
  if [ $code -ne 1 ] || [[ "$out" != *"Cancelled after $written frames written to"* ]] || [ "$written" -ge 25000 ]; then
    fail "Ctrl+C during a dump gave $code, $written files and: $out"
  fi
fi

echo "$failures failures, $later rows for readers still to land"
exit $failures

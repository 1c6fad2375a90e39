#!/bin/bash
# vidconv into Zerva movies as a user runs it: a movie with two sound tracks, a Skarn movie with
# two, an AVI with one, a wave file, a list of stills and a movie with alpha converted to ".zrv"; each result read with zrvinfo (frames,
# size, rate, key frames, tracks), its pictures and sound dumped back with "vidconv dump" and
# compared with the source's dump within the encoder's tolerance, its sound decoded by the
# player's own decoder (zrvdump) to the same bytes; the switches that reach the encoder and the
# sound reader; every error case with its text and exit code, and no half-written movie left.
#
# The pictures are compared by luma PSNR (the movie keeps colour at half resolution; colour PSNR
# is printed), the sound by signal-to-noise ratio against the source's sound in the same format:
# both codings lose detail, so neither comparison can be exact.
#
# usage: vidconv_zerva_test.sh VIDCONV ZRVINFO ZRVDUMP COMPARE FIXTURES WORK [WINE_RUN]
#   COMPARE is zerva_compare.py; WINE_RUN runs the Windows programs under wine64.
set -u
vidconv=$1 zrvinfo=$2 zrvdump=$3 compare=$4 fixtures=$5 work=$6 wine_run=${7:-}
rm -rf "$work" && mkdir -p "$work" || exit 1
[ -f "$fixtures/talkie.zrv" ] || { echo "FAIL: no fixtures in $fixtures"; exit 1; }
failures=0

# Under Wine, a prefix of this test's own, one server kept running for the whole run and one
# display: a Wine start per command is what costs.
cleanup=()
trap 'for pid in "${cleanup[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
if [ -n "$wine_run" ]; then
  export ZERVA_WINEPREFIX=$(cd "$work/.." && pwd)/wineprefix_zerva
  export WINEPREFIX=$ZERVA_WINEPREFIX
  [ -f "$WINEPREFIX/.zerva-ready" ] || "$wine_run" cmd /c exit >/dev/null 2>&1 </dev/null
  wineserver=$(dirname "${ZERVA_WINE:-/usr/lib/wine/wine64}")/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
  # The server the prefix's first start left behind must be gone, or the kept one would not start.
  "$wineserver" -w 2>/dev/null
  "$wineserver" -f -p >/dev/null 2>&1 </dev/null &
  cleanup+=($!)
  if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 640x480x24 3>"$work/display" >/dev/null 2>&1 </dev/null &
    cleanup+=($!)
    for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$work/display")
  fi
  # Wine's services start with the first program and live as long as the server: started here,
  # outside any capture of output, so that they hold no capture open.
  "$wine_run" cmd /c exit >/dev/null 2>&1 </dev/null
fi

# Paths the programs are given: Windows paths under Wine.
path_for_program() {
  if [ -n "$wine_run" ]; then echo "Z:$(echo "$1" | tr / '\\')"; else echo "$1"; fi
}

# Runs a program in the fixture folder with no terminal on standard input; sets out and code.
run_program() {
  if [ -n "$wine_run" ]; then
    out=$(cd "$fixtures" && "$wine_run" "$@" 2>&1 </dev/null)
    code=$?
    out=$(printf '%s' "$out" | tr -d '\r' | grep -v '^X connection to ')
  else
    out=$(cd "$fixtures" && "$@" 2>&1 </dev/null)
    code=$?
  fi
}
run() { run_program "$vidconv" "$@"; }

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# vidconv IN $work/NAME.zrv ARGS...; prints the end-to-end time; false after a failure.
convert() {  # name input, then the switches
  local name=$1 input=$2
  shift 2
  local start=$(date +%s%N)
  run "$input" "$(path_for_program "$work/$name.zrv")" "$@"
  local took=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ "$code" -ne 0 ]; then
    fail "vidconv $input $name.zrv $*: exit $code: $out"
    return 1
  fi
  echo "ok: vidconv $input $name.zrv $* ($took ms)"
  [ -e "$work/$name.zrv.part" ] && fail "$name.zrv: the .part file was left beside the movie"
  return 0
}

# zrvinfo on $work/NAME.zrv holds every text given.
info_has() {  # name, then the texts
  local name=$1
  shift
  run_program "$zrvinfo" "$(path_for_program "$work/$name.zrv")"
  [ "$code" -eq 0 ] || { fail "zrvinfo $name.zrv: exit $code: $out"; return; }
  local want
  for want in "$@"; do
    [[ "$out" == *"$want"* ]] || fail "zrvinfo $name.zrv lacks '$want': $out"
  done
}

# The frames zrvinfo marks as key frames, in one line.
key_frames() {  # name
  local name=$1
  run_program "$zrvinfo" "$(path_for_program "$work/$name.zrv")"
  printf '%s\n' "$out" | awk '$NF == "key" && $1 ~ /^[0-9]+$/ { printf "%s ", $1 }'
}

# Every picture of the movie against the source's, both through "vidconv dump".
same_pictures() {  # name input min-luma-psnr [--alpha max-mean] [-- source dump switches]
  local name=$1 input=$2 psnr=$3
  shift 3
  local alpha=() source=()
  [ "${1:-}" = --alpha ] && { alpha=(--alpha "$2"); shift 2; }
  [ "${1:-}" = -- ] && { shift; source=("$@"); }
  local want="$work/dump/$name.want" got="$work/dump/$name.got"
  run dump "$input" --frames "$(path_for_program "$want")" "${source[@]}"
  [ "$code" -eq 0 ] || { fail "dump $input: exit $code: $out"; return; }
  run dump "$(path_for_program "$work/$name.zrv")" --frames "$(path_for_program "$got")"
  [ "$code" -eq 0 ] || { fail "dump $name.zrv: exit $code: $out"; return; }
  local result
  result=$(python3 "$compare" frames "$want" "$got" "$psnr" "${alpha[@]}") || { fail "$name.zrv pictures: $result"; return; }
  echo "ok: $name.zrv pictures: $result"
}

# One sound track of the movie against the source's sound in the movie's format; and the
# player's decoder gives the library's bytes.
same_sound() {  # name input movie-track min-snr [source dump switches...]
  local name=$1 input=$2 track=$3 snr=$4
  shift 4
  local want="$work/dump/$name.$track.want.wav" got="$work/dump/$name.$track.got.wav"
  local player="$work/dump/$name.$track.player.wav"
  run dump "$input" --sound "$(path_for_program "$want")" "$@"
  [ "$code" -eq 0 ] || { fail "dump $input --sound $*: exit $code: $out"; return; }
  run dump "$(path_for_program "$work/$name.zrv")" --sound "$(path_for_program "$got")" + /T$track
  [ "$code" -eq 0 ] || { fail "dump $name.zrv --sound + /T$track: exit $code: $out"; return; }
  local result
  result=$(python3 "$compare" sound "$want" "$got" "$snr") || { fail "$name.zrv track $track: $result"; return; }
  echo "ok: $name.zrv track $track: $result"
  run_program "$zrvdump" "$(path_for_program "$work/$name.zrv")" --audio "$track" "$(path_for_program "$player")"
  [ "$code" -eq 0 ] || { fail "zrvdump $name.zrv --audio $track: exit $code: $out"; return; }
  # The reader's length rules may end the sound a few samples before the player does.
  result=$(python3 "$compare" sound "$player" "$got" inf) ||
    fail "$name.zrv track $track: the player's decoder and the library's reader differ: $result"
}

# ---- Conversions ----

# A movie with two sound tracks: both tracks in their own formats, 16 bits, the movie's rate.
if convert talkie talkie.zrv /J100; then
  info_has talkie "frames           24 " "picture          48 x 32" "rate             12/1" "movie flags      0x00000000" \
    "tracks           2" "track 0: id 0, 22050 Hz, stereo, 16-bit, standard transform" \
    "track 1: id 1, 11025 Hz, mono, 16-bit, standard transform"
  same_pictures talkie talkie.zrv 40
  same_sound talkie talkie.zrv 0 18 + /T0
  same_sound talkie talkie.zrv 1 18 + /T1
fi

# A Skarn movie with sound on its first and third tracks: the empty second track is passed over.
if convert duet duet.skn /J100; then
  info_has duet "frames           10 " "picture          16 x 8" "rate             10/1" "tracks           2" \
    "track 0: id 0, 4000 Hz, mono, 16-bit, standard transform" "track 1: id 1, 2000 Hz, mono, 16-bit, standard transform"
  same_pictures duet duet.skn 40
  same_sound duet duet.skn 0 12 --bits 16 + /T1
  same_sound duet duet.skn 1 12 --bits 16 + /T3
fi

# An AVI with one sound stream: asking for a second one finds none, quietly (natively: under
# Wine, DirectShow reads uncompressed AVIs before the AVI kind).
if [ -z "$wine_run" ] && convert voiced voiced.avi /J100; then
  [[ "$out" == *"1 sound track,"* ]] && [[ "$out" != *rror* ]] || fail "voiced.avi: $out"
  info_has voiced "frames           10 " "picture          16 x 8" "rate             10/1" "tracks           1" \
    "track 0: id 0, 8000 Hz, mono, 16-bit, standard transform"
  same_pictures voiced voiced.avi 40
  same_sound voiced voiced.avi 0 12
fi

# A wave file: blank 4 x 4 pictures at 15 per second, and its 8-bit sound in 16 bits.
if convert tone tone.wav; then
  info_has tone "frames           16 " "picture          4 x 4" "rate             15/1" "tracks           1" \
    "track 0: id 0, 8000 Hz, mono, 16-bit, standard transform"
  same_pictures tone tone.wav 40
  same_sound tone tone.wav 0 10 --bits 16
fi

# Sound that outlasts the pictures: what would come after the last frame is left out, and said.
if convert short tone.wav /E2; then
  [[ "$out" == *"sound track 1 is longer than the pictures"* ]] || fail "tone.wav /E2 does not say the sound was cut: $out"
  info_has short "frames           2 " "tracks           1"
  run_program "$zrvdump" "$(path_for_program "$work/short.zrv")" --audio 0 "$(path_for_program "$work/short.wav")"
  [ "$code" -eq 0 ] && [ -s "$work/short.wav" ] || fail "zrvdump short.zrv --audio 0: exit $code: $out"
fi

# A list of stills: no sound.
if convert stills stills.lst /J100; then
  info_has stills "frames           2 " "picture          8 x 4" "rate             15/1" "tracks           0"
  same_pictures stills stills.lst 40
fi

# A movie with alpha keeps it; the others have none (same_pictures checks their alpha bytes are 0).
if convert alpha alpha.zrv /J100; then
  info_has alpha "frames           4 " "picture          32 x 24" "rate             10/1" "alpha,"
  same_pictures alpha alpha.zrv 40 --alpha 2
  run "$(path_for_program "$work/alpha.zrv")"
  [[ "$out" == *"has alpha     yes"* ]] || fail "vidconv alpha.zrv (information) does not show the alpha: $out"
fi

# The switches that reach the frame reader, the encoder and the sound reader: /A the output rate
# (the movie's), /G the key-frame interval, + /R /C the tracks' format.
if convert switched talkie.zrv /A24 /G6 /J40 + /R11025 /C1; then
  info_has switched "frames           48 " "rate             24/1" "tracks           2" \
    "track 0: id 0, 11025 Hz, mono, 16-bit" "track 1: id 1, 11025 Hz, mono, 16-bit"
  keys=$(key_frames switched)
  [ "$keys" = "1 7 13 19 25 31 37 43 " ] || fail "/G6: key frames $keys"
  same_pictures switched talkie.zrv 30 -- --rate 24
  same_sound switched talkie.zrv 0 18 --rate 11025 --channels 1 + /T0
fi
# Without /G a key frame every 30 frames.
if convert default_keys talkie.zrv /A48 /N; then
  keys=$(key_frames default_keys)
  [ "$keys" = "1 31 61 91 " ] || fail "default key frames: $keys"
fi
# /J: a lower quality takes fewer bytes; /N no sound; + /T1 the one track asked for.
if convert finest talkie.zrv /J100 /N && convert coarsest talkie.zrv /J0 /N; then
  info_has finest "tracks           0"
  finest=$(stat -c %s "$work/finest.zrv") coarsest=$(stat -c %s "$work/coarsest.zrv")
  [ "$coarsest" -lt "$finest" ] || fail "/J0 gave $coarsest bytes, /J100 $finest"
fi
if convert second talkie.zrv + /T1; then
  info_has second "tracks           1" "track 0: id 0, 11025 Hz, mono, 16-bit"
fi

# ---- Errors: one clear line, exit code 1, no movie left ----

expect_run() {  # code, text, then the arguments
  local want_code=$1 want_text=$2
  shift 2
  run "$@"
  if [ "$code" -ne "$want_code" ] || [[ "$out" != *"$want_text"* ]]; then
    fail "vidconv $* gave $code and: $out (expected $want_code and: $want_text)"
  fi
}
no_movie() {  # name
  [ -e "$work/$1" ] && fail "$1 was left after a failure"
  [ -e "$work/$1.part" ] && fail "$1.part was left after a failure"
}

expect_run 1 "Error opening: missing.zrv" missing.zrv "$(path_for_program "$work/missing.zrv")"
no_movie missing.zrv
expect_run 1 "/J gives the quality of a Zerva movie from 0 (smallest) to 100 (finest)" talkie.zrv \
  "$(path_for_program "$work/quality.zrv")" /J101
no_movie quality.zrv
expect_run 1 "not written" talkie.zrv "$(path_for_program "$work/no/such/folder/out.zrv")"
no_movie no/such/folder/out.zrv

# An existing OUT: no terminal to ask, so not overwritten without /O; overwritten with it.
printf 'keep me' >"$work/taken.zrv"
expect_run 1 "Not overwritten." talkie.zrv "$(path_for_program "$work/taken.zrv")"
[ "$(cat "$work/taken.zrv")" = "keep me" ] || fail "taken.zrv was changed without /O"
[ -e "$work/taken.zrv.part" ] && fail "taken.zrv.part was left"
if convert taken talkie.zrv /O /N; then
  info_has taken "frames           24 "
fi

# With a terminal the library asks, and the answer counts (natively: under Wine the library's
# question is a message box).
if [ -z "$wine_run" ] && command -v script >/dev/null; then
  printf 'keep me' >"$work/asked.zrv"
  shown=$(cd "$fixtures" && printf 'n\n' | script -qec "'$vidconv' talkie.zrv '$work/asked.zrv' /N /M" /dev/null)
  [[ "$shown" == *"File $work/asked.zrv exists, overwrite? (Yes/No*) Not overwritten."* ]] &&
    [ "$(cat "$work/asked.zrv")" = "keep me" ] || fail "answering no on a terminal: $shown"
  shown=$(cd "$fixtures" && printf 'y\n' | script -qec "'$vidconv' talkie.zrv '$work/asked.zrv' /N /M" /dev/null)
  [[ "$shown" == *"asked.zrv: 24 frames of 48 x 32"* ]] || fail "answering yes on a terminal: $shown"
  info_has asked "frames           24 "
fi

# The same file as input and output (a copy, so that a fault cannot spoil the fixture).
cp "$fixtures/talkie.zrv" "$work/self.zrv"
expect_run 1 "Output filename must be different than the input filename." "$(path_for_program "$work/self.zrv")" \
  "$(path_for_program "$work/self.zrv")" /O
cmp -s "$fixtures/talkie.zrv" "$work/self.zrv" || fail "self.zrv was changed by converting it into itself"

# Ctrl+C: the next progress text answers "cancel"; the command says so and leaves no movie
# (natively: a signal to a program under Wine reaches Wine, not the program). 200000 frames.
if [ -z "$wine_run" ]; then
  (cd "$fixtures" && exec "$vidconv" talkie.zrv "$work/cancel.zrv" /A100000 /N >"$work/cancel.txt" 2>&1) &
  pid=$!
  sleep 1
  kill -INT $pid
  wait $pid
  code=$?
  out=$(cat "$work/cancel.txt")
  if [ $code -ne 1 ] || [[ "$out" != *"cancelled after "*" frames: "*"cancel.zrv not written"* ]]; then
    fail "Ctrl+C during a conversion gave $code and: $out"
  fi
  no_movie cancel.zrv
fi

echo "$failures failures"
exit $failures

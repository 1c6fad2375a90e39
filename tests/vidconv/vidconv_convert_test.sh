#!/bin/bash
# vidconv's conversions as a user runs them, on the generated fixtures: a movie into a PNG
# sequence, an AVI with sound, a FLIC and a wave file, each read back through vidconv's own
# information and dump; the picture and sound switch groups applied; every error case with its
# text and exit code; the usage text. Each conversion's end-to-end time is printed.
#
# usage: vidconv_convert_test.sh VIDCONV FIXTURES WORK [WINE_RUN]
#   FIXTURES holds the inputs and expect/NAME/ (make_vidconv_fixtures); WINE_RUN runs the Windows
#   build under wine64.
set -u
vidconv=$1 fixtures=$2 work=$3 wine_run=${4:-}
rm -rf "$work" && mkdir -p "$work" || exit 1
[ -d "$fixtures/expect" ] || { echo "FAIL: no fixtures in $fixtures"; exit 1; }
failures=0

# Under Wine, a prefix of this test's own (made once, beside the work folder), one server kept
# running for the whole run and one display: a Wine start per command is what costs.
cleanup=()
trap 'for pid in "${cleanup[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
if [ -n "$wine_run" ]; then
  export ZERVA_WINEPREFIX=$(cd "$work/.." && pwd)/wineprefix_convert
  export WINEPREFIX=$ZERVA_WINEPREFIX
  wineserver=$(dirname "${ZERVA_WINE:-/usr/lib/wine/wine64}")/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
  [ -f "$WINEPREFIX/.zerva-ready" ] || "$wine_run" cmd /c exit >/dev/null 2>&1 </dev/null
  "$wineserver" -f -p >/dev/null 2>&1 </dev/null &
  cleanup+=($!)
  # Wine's own services start with the first program and live as long as the server: started
  # here, outside any capture of output, so that no capture waits for them.
  "$wine_run" cmd /c exit >/dev/null 2>&1 </dev/null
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

# Runs vidconv in the fixture folder with standard input not a terminal; sets out, code and took
# (milliseconds).
run() {
  local start=$(date +%s%N)
  if [ -n "$wine_run" ]; then
    out=$(cd "$fixtures" && "$wine_run" "$vidconv" "$@" 2>&1 </dev/null)
    code=$?
    out=$(printf '%s' "$out" | tr -d '\r' | grep -v '^X connection to ')
  else
    out=$(cd "$fixtures" && "$vidconv" "$@" 2>&1 </dev/null)
    code=$?
  fi
  took=$(( ($(date +%s%N) - start) / 1000000 ))
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Exit code and a text the output must hold.
expect_run() {  # code, text, then the arguments
  local want_code=$1 want_text=$2
  shift 2
  run "$@"
  if [ "$code" -ne "$want_code" ] || [[ "$out" != *"$want_text"* ]]; then
    fail "vidconv $* gave $code and: $out (expected $want_code and: $want_text)"
    return 1
  fi
}

# A conversion that must succeed; prints its time.
convert() {  # arguments
  run "$@"
  if [ "$code" -ne 0 ]; then
    fail "vidconv $* gave $code: $out"
    return 1
  fi
  echo "ok: vidconv $* ($took ms)"
}

# The information lines of an input must hold every text given.
info_holds() {  # input, texts...
  local input=$1
  shift
  run "$input" /M
  [ "$code" -eq 0 ] || { fail "vidconv $input gave $code: $out"; return 1; }
  local want
  for want in "$@"; do
    [[ "$out" == *"$want"* ]] || fail "information on $input lacks '$want': $out"
  done
}

# The same for an AVI the command wrote. Under Wine, DirectShow reads uncompressed AVIs before the
# AVI kind and reports its own kind, rate fraction and depth: those lines are checked natively.
avi_info_holds() {  # input, texts...
  local input=$1 want wanted=()
  shift
  for want in "$@"; do
    if [ -n "$wine_run" ] && [[ "$want" == "format "* || "$want" == "file rate "* || "$want" == "source "* ]]; then
      continue
    fi
    wanted+=("$want")
  done
  info_holds "$input" "${wanted[@]}"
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

dump_frames() {  # input, folder, more dump options
  local input=$1 folder=$2
  shift 2
  run dump "$input" --frames "$(path_for_program "$folder")" "$@"
  [ "$code" -eq 0 ] || { fail "dump $input: exit $code: $out"; return 1; }
}

dump_sound() {  # input, wave file, more dump options
  local input=$1 wave=$2
  shift 2
  run dump "$input" --sound "$(path_for_program "$wave")" "$@"
  [ "$code" -eq 0 ] || { fail "dump $input --sound: exit $code: $out"; return 1; }
}

W=$work
P() { path_for_program "$1"; }

# ---- A movie into a PNG sequence: one file per frame, numbered from 0 ----
mkdir -p "$W/png"
if convert movie.zrv "$(P "$W/png/shot.png")"; then
  files=$(cd "$W/png" && ls | tr '\n' ' ')
  [ "$files" = "shot0.png shot1.png shot2.png " ] || fail "PNG sequence: files [$files]"
  [[ "$out" == *"shot0.png to shot2.png: 3 frames of 32 x 16, 24 bits"* ]] || fail "PNG sequence says: $out"
  # The pictures read back through the kit are the frames the reader delivered. Under Wine,
  # DirectShow (tried before PNG) opens PNG files and delivers no picture: checked natively.
  [ -n "$wine_run" ] || for n in 0 2; do
    dump_frames "$(P "$W/png/shot$n.png")" "$W/png_back$n" &&
      { cmp -s "$W/png_back$n/0001.bgra" "$fixtures/expect/movie.zrv/000$((n + 1)).bgra" ||
        fail "shot$n.png does not hold frame $((n + 1))"; }
  done
fi

# ---- A movie with sound into an AVI: frames, and the sound the sound reader delivers ----
if convert speaker.zrv "$(P "$W/speaker.avi")" /V0; then
  avi_info_holds "$(P "$W/speaker.avi")" "format        AVI (code 32)" "source        32 x 16, 24 bits" \
    "frames        12 in the source" "file rate     12/1" "has sound     yes" \
    "sound         22050 Hz, 16 bits, 2 channels"
  if [ -z "$wine_run" ]; then
    # Under Wine, DirectShow reads uncompressed AVIs before the AVI kind.
    dump_frames "$(P "$W/speaker.avi")" "$W/speaker_frames" &&
      { result=$(same_frames "$fixtures/expect/speaker.zrv" "$W/speaker_frames") || fail "speaker.avi frames: $result"; }
  fi
  dump_sound speaker.zrv "$W/speaker_source.wav"
  dump_sound "$(P "$W/speaker.avi")" "$W/speaker_avi.wav"
  cmp -s "$W/speaker_source.wav" "$W/speaker_avi.wav" ||
    fail "speaker.avi's sound is not the movie's ($(stat -c %s "$W/speaker_source.wav" "$W/speaker_avi.wav" | tr '\n' ' ')bytes)"
fi
# A wave file's blank pictures with its samples: every byte of the sound comes back.
if convert tone.wav "$(P "$W/tone.avi")" /V0; then
  info_holds "$(P "$W/tone.avi")" "frames        16 in the source" "sound         8000 Hz, 8 bits, 1 channel"
  dump_sound "$(P "$W/tone.avi")" "$W/tone_avi.wav" &&
    { cmp -s "$fixtures/tone.wav" "$W/tone_avi.wav" || fail "tone.avi's sound is not tone.wav's samples"; }
fi
# No sound in the input, or /N: an AVI without sound.
convert movie.zrv "$(P "$W/silent.avi")" /V0 && info_holds "$(P "$W/silent.avi")" "has sound     no" "frames        3 in the source"
[ -z "$wine_run" ] && convert speaker.zrv "$(P "$W/nosound.avi")" /V0 /N && info_holds "$(P "$W/nosound.avi")" "has sound     no"

# ---- Into a FLIC: 8-bit frames with a palette chosen for them (/Z1 without a /Z switch) ----
if convert movie.zrv "$(P "$W/anim.flc")"; then
  [[ "$out" == *"takes 8-bit frames: converting with /Z1"* ]] || fail "FLIC without /Z does not say /Z1: $out"
  info_holds "$(P "$W/anim.flc")" "format        Flic (code 128)" "source        32 x 16, 8 bits" "frames        3 in the source"
  # The FLIC's pictures are the reader's 8-bit frames: its colours are theirs, pixel for pixel.
  dump_frames movie.zrv "$W/flc_source" --bits 8 && dump_frames "$(P "$W/anim.flc")" "$W/flc_back" &&
    for n in 0001 0002 0003; do
      cmp -s "$W/flc_source/$n.bgra" "$W/flc_back/$n.bgra" || fail "anim.flc frame $n is not the 8-bit frame read"
    done
fi

# ---- Into a wave file: the samples of the sound reader ----
if convert tone.wav "$(P "$W/tone_copy.wav")"; then
  cmp -s "$fixtures/tone.wav" "$W/tone_copy.wav" || fail "tone_copy.wav differs from tone.wav"
fi
if convert speaker.zrv "$(P "$W/speaker.wav")"; then
  cmp -s "$W/speaker_source.wav" "$W/speaker.wav" || fail "speaker.wav is not the movie's sound"
fi

# Headerless sound through the sound group: the wave file's data read as raw 8-bit mono.
if convert tone.wav "$(P "$W/raw.wav")" + /Y1 /D8000 /K44; then
  cmp -s "$fixtures/tone.wav" "$W/raw.wav" || fail "+ /Y1 /D8000 /K44 does not give tone.wav's samples"
fi

# ---- The switch groups applied ----
# Picture group: frame window, output rate, palette.
if convert movie.zrv "$(P "$W/window.avi")" /V0 /W16 /H8 /A24; then
  avi_info_holds "$(P "$W/window.avi")" "source        16 x 8, 24 bits" "file rate     24/1" "frames        6 in the source"
fi
if [ -z "$wine_run" ] && convert movie.zrv "$(P "$W/rate.avi")" /V0 /A24; then
  # 24 frames per second from a 12-per-second movie repeats every frame.
  dump_frames "$(P "$W/rate.avi")" "$W/rate_frames" && for pair in 0001:0001 0002:0001 0003:0002 0004:0002 0005:0003 0006:0003; do
    cmp -s "$W/rate_frames/${pair%%:*}.bgra" "$fixtures/expect/movie.zrv/${pair##*:}.bgra" ||
      fail "/A24: frame ${pair%%:*} is not source frame ${pair##*:}"
  done
fi
convert movie.zrv "$(P "$W/eight.avi")" /V0 /Z1 && avi_info_holds "$(P "$W/eight.avi")" "source        32 x 16, 8 bits"
# Under Wine a real compressor: /V's four-character code reaches the platform's codecs.
if [ -n "$wine_run" ] && convert movie.zrv "$(P "$W/mrle.avi")" /Z1 /Vmrle; then
  [[ "$out" != *"stored uncompressed"* ]] || fail "/Vmrle: stored uncompressed: $out"
  info_holds "$(P "$W/mrle.avi")" "format        AVI (code 32)" "frames        3 in the source"
  grep -qa mrle "$W/mrle.avi" || fail "/Vmrle: mrle.avi names no mrle handler"
fi
# Sound group: the rate and depth asked for, into a wave file and into an AVI.
if convert speaker.zrv "$(P "$W/low.wav")" + /R22050 /B8; then
  dump_sound speaker.zrv "$W/low_source.wav" --rate 22050 --bits 8 &&
    { cmp -s "$W/low_source.wav" "$W/low.wav" || fail "+ /R22050 /B8 into a wave file"; }
fi
if convert speaker.zrv "$(P "$W/low.avi")" /V0 + /R11025 /B8 /C1; then
  info_holds "$(P "$W/low.avi")" "sound         11025 Hz, 8 bits, 1 channel"
  dump_sound speaker.zrv "$W/low_source_mono.wav" --rate 11025 --bits 8 --channels 1 &&
    dump_sound "$(P "$W/low.avi")" "$W/low_avi.wav" &&
    { cmp -s "$W/low_source_mono.wav" "$W/low_avi.wav" || fail "+ /R11025 /B8 /C1 into an AVI"; }
fi
# Information reads the sound group too.
info_holds tone.wav "sound         8000 Hz, 8 bits, 1 channel" "sound length  1,000 ms"
run speaker.zrv /M + /R11025 /B8
[ "$code" -eq 0 ] && [[ "$out" == *"sound         11025 Hz, 8 bits, 2 channels"* ]] &&
  [[ "$out" == *"sound source  22050 Hz, 16 bits, 2 channels"* ]] || fail "information with + /R11025 /B8: $code $out"

# A file name stays whole: nothing in a path is read as a switch.
mkdir -p "$W/vids"
convert movie.zrv "$(P "$W/vids/a.avi")" /V0 && { [ -s "$W/vids/a.avi" ] || fail "$W/vids/a.avi was not written"; }

# ---- Errors: one clear line each, exit code 1 (2 for usage errors) ----
expect_run 1 "Error opening: missing.zrv" missing.zrv "$(P "$W/missing.avi")" /V0
[ -e "$W/missing.avi" ] && fail "a missing input left an output"
expect_run 1 "Unsupported output file type or color depth." movie.zrv "$(P "$W/out.xyz")"
expect_run 1 "Unsupported output file type or color depth." movie.zrv "$(P "$W/true.flc")" /Z0
expect_run 1 "Unsupported output file type or color depth." movie.zrv "$(P "$W/true.gif")" /Z0
expect_run 1 "Output filename must be different than the input filename." movie.zrv movie.zrv
expect_run 1 "Output filename must be different than the input filename." tone.wav "$(P "$fixtures/TONE.WAV")"
expect_run 2 "movie.zrv has no sound: the sound switches need an output or an input with sound: /R22050" movie.zrv + /R22050
# The command line's own checks (the same code in every build: natively only, as Wine is slow to
# start a program).
if [ -z "$wine_run" ]; then
  expect_run 1 "unknown switch or extra text: /K5" movie.zrv "$(P "$W/k.avi")" /K5
  expect_run 1 "unknown sound switch or extra text: /Q" movie.zrv "$(P "$W/q.avi")" + /Q
  expect_run 1 "unknown sound switch or extra text: /Q" movie.zrv + /Q
  expect_run 2 "/V needs a compressor's four-character code, or 0: /Vtoolong" movie.zrv "$(P "$W/v.avi")" /Vtoolong
  expect_run 1 "/Vmsvc refused: this build has no compressors" movie.zrv "$(P "$W/msvc.avi")" /Vmsvc
  [ -e "$W/msvc.avi" ] && fail "a refused compressor left an output"
fi

# An existing output is not overwritten when standard input is not a terminal (the question is
# answered no), in every kind of output; /O overwrites.
for pair in kept.avi:kept.avi kept.png:kept00.png kept.wav:kept.wav kept.flc:kept.flc; do
  output=${pair%%:*} shown=${pair##*:}
  echo "the user's file" >"$W/$shown"
  if expect_run 1 "Not overwritten." speaker.zrv "$(P "$W/$output")" /V0 /Z1; then
    [[ "$out" == *"exists, overwrite?"* ]] || fail "$output: no question asked: $out"
  fi
  [ "$(cat "$W/$shown")" = "the user's file" ] || fail "$output was overwritten after a no"
done
convert tone.wav "$(P "$W/kept.wav")" /O && { cmp -s "$fixtures/tone.wav" "$W/kept.wav" || fail "/O did not overwrite kept.wav"; }
convert movie.zrv "$(P "$W/kept.avi")" /O /V0 && info_holds "$(P "$W/kept.avi")" "frames        3 in the source"

# Ctrl+C: the next progress text answers "cancel", the writer is closed and named incomplete,
# exit code 1 (natively: a signal to a program under Wine reaches Wine, not the program). 25000
# frames at 100000 per second from a 12-per-second movie.
if [ -z "$wine_run" ]; then
  mkdir -p "$W/cancel"
  (cd "$fixtures" && exec "$vidconv" movie.zrv "$W/cancel/c.bmp" /A100000 >"$W/cancel.txt" 2>&1 </dev/null) &
  pid=$!
  for _ in $(seq 1 300); do [ -e "$W/cancel/c00002.bmp" ] && break; sleep 0.1; done
  kill -INT $pid
  wait $pid
  code=$?
  out=$(cat "$W/cancel.txt")
  written=$(ls "$W/cancel" | wc -l)
  if [ $code -ne 1 ] || [[ "$out" != *"Cancelled: c00000.bmp to c"*" is incomplete ($written of 25000 frames written)"* ]]; then
    fail "Ctrl+C during a conversion gave $code, $written files and: $out"
  fi
fi

# ---- The usage text: both switch groups, the outputs, the exit codes ----
run
if [ "$code" -ne 2 ]; then
  fail "vidconv alone gave $code"
else
  for want in "usage: vidconv IN OUT [picture switches] [+ sound switches]" \
    "/Zn      0 true colour" "/(w /)h" "/&name" \
    "/Rn      output rate in Hz" "/Bn      8 or 16 bits" "/Tn      sound track" "/Yn      headerless sound" \
    "/Ln      .skp only" \
    ".zrv     a Zerva movie zervaplay plays: 32-bit frames, alpha kept, every sound track in" \
    ".skp     sound packets: header SKP1, track descriptor, frame rate, then one compressed" \
    "/O       overwrite without asking" "/Vfourcc AVI compressor (/V0 uncompressed" \
    "Exit codes: 0 done; 1 an error was reported or a call failed"; do
    [[ "$out" == *"$want"* ]] || fail "usage text lacks '$want'"
  done
fi

echo "$failures failures"
exit $failures

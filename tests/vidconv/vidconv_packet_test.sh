#!/bin/bash
# vidconv into sound-packet files (.skp): wave inputs made by skp_tool, converted with vidconv,
# decoded back by skp_tool and compared with the input: lossless with /L0, within the error
# limit with /L50, close with the Zerva coding; the header's descriptor and frame rate; the
# failures' exit codes.
#
# usage: vidconv_packet_test.sh VIDCONV SKP_TOOL WORK
set -u
vidconv=$1 tool=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# convert NAME INPUT EXPECTED_HEADER LIMIT [SWITCHES...]: converts, decodes, compares.
convert() {
  local name=$1 input=$2 header=$3 limit=$4
  shift 4
  local out="$work/$name.skp"
  if ! "$vidconv" "$input" "$out" "$@" >"$work/$name.out" 2>&1; then
    fail "$name: vidconv failed: $(cat "$work/$name.out")"
    return
  fi
  local info
  if ! info=$("$tool" decode "$out" "$work/$name.pcm"); then
    fail "$name: cannot decode $out"
    return
  fi
  case "$info" in
    "$header"*) ;;
    *) fail "$name: header '$info', expected '$header...'" ;;
  esac
  "$tool" compare "$input" "$work/$name.pcm" "$limit" >"$work/$name.cmp" || fail "$name: $(cat "$work/$name.cmp")"
}

"$tool" wave "$work/music16.wav" 22050 16 2 44100 || exit 1
"$tool" wave "$work/music8.wav" 11025 8 1 11025 || exit 1

# 2 s of 16-bit stereo at 15 frames a second: 30 packets of 5880 bytes.
convert lossless "$work/music16.wav" "descriptor 0xB0005622 rate 15/1 packets 30 bytes 176400" 0 + /L0
convert lossy "$work/music16.wav" "descriptor 0xB0005622 rate 15/1 packets 30" 128 + /L50
convert lossy8 "$work/music8.wav" "descriptor 0x80002B11 rate 15/1 packets 15" 6 + /L50
# The default quality, 104: the Zerva coding with the alternative transform.
convert zerva "$work/music16.wav" "descriptor 0xB4005622 rate 15/1" snr
convert zerva_standard "$work/music16.wav" "descriptor 0xB8005622 rate 15/1" snr + /L200
# /A sets the frame rate of sound without pictures: 25 frames a second, 882 sample frames each.
convert rate25 "$work/music16.wav" "descriptor 0xB0005622 rate 25/1 packets 50 bytes 176400" 0 /A25 + /L0
# The sound reader's switches apply: 8-bit mono at 11025 Hz, losslessly coded.
"$vidconv" "$work/music16.wav" "$work/converted.skp" + /L0 /B8 /C1 /R11025 >"$work/converted.out" 2>&1 ||
  fail "converted: $(cat "$work/converted.out")"
info=$("$tool" decode "$work/converted.skp" "$work/converted.pcm") || fail "converted: cannot decode"
case "$info" in
  "descriptor 0x80002B11 rate 15/1 packets 30 bytes 22050"*) ;;
  *) fail "converted: header '$info'" ;;
esac

# Failures: one line, exit code 1.
"$vidconv" "$work/missing.wav" "$work/missing.skp" >"$work/missing.out" 2>&1
[ $? -eq 1 ] || fail "missing input: exit code"
grep -q "vidconv: cannot read the sound of" "$work/missing.out" || fail "missing input: $(cat "$work/missing.out")"
"$vidconv" "$work/music16.wav" "$work/lossless.skp" + /L0 >"$work/exists.out" 2>&1
[ $? -eq 1 ] || fail "existing output: exit code"
grep -q "exists" "$work/exists.out" || fail "existing output: $(cat "$work/exists.out")"
"$vidconv" "$work/music16.wav" "$work/lossless.skp" /O + /L0 >/dev/null 2>&1 || fail "/O does not overwrite"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "vidconv packet output: all passed"

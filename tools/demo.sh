#!/usr/bin/env bash
# The main job on the built-in default: set up, build, describe the demo movie the build writes,
# and play it in zervaplay (the 64-bit build, under wine64, in a virtual display when none is
# set). Leaves build/demo/frame.png (the player's picture during playback, checked against the
# decoder's own frames) and build/demo/summary.png (the playback summary) behind, and fails
# loudly when the picture is not the movie's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/setup.sh all
bash tools/setup.sh demo
cmake --preset native-release >/dev/null
cmake --build build/native-release --target zrvinfo zrvdump demo_movie >/dev/null
cmake --preset win64 >/dev/null
cmake --build build/win64 --target zervaplay >/dev/null
demo=$root/build/native-release/demo.zrv
build/native-release/tools/zrvinfo "$demo" | head -20
echo "..."

out=$root/build/demo
rm -rf "$out"
mkdir -p "$out"
fail() {
  echo "demo FAILED: $*" >&2
  exit 1
}
# The decoder's own frames in the display's pixel format (32-bit), to check the picture with.
build/native-release/tools/zrvdump/zrvdump "$demo" --rgb "$out/frames" --format 3 >/dev/null
read -r width height < <(build/native-release/tools/zrvinfo "$demo" | sed -n 's/^picture *\([0-9]*\) x \([0-9]*\)$/\1 \2/p')
read -r rate < <(build/native-release/tools/zrvinfo "$demo" | sed -n 's/^rate *[0-9/]* (rounded \([0-9]*\)).*/\1/p')

xvfb_pid=""
player=""
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -f "$out"/shot*.rgb
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  display=110
  while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

# The first window titled $1 that is on the screen within $2 seconds, or "".
wait_for_window() {
  local found=""
  for _ in $(seq 1 $(($2 * 5))); do
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$found" ] && break
    sleep 0.2
  done
  echo "$found"
}
window_size() {
  local WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=' || true)"
  echo "${WIDTH}x$HEIGHT"
}

movie="Z:$(echo "$demo" | tr / '\\')"
# The paced sound device plays in real time, as a sound card does: the sound keeps up.
ZERVA_SOUND_DEVICE=paced bash cmake/wine-run.sh build/win64/player/zervaplay.exe "$movie" /S >/dev/null 2>&1 &
player=$!
# A first Wine start on a fresh machine sets up its prefix first: wait for the player's own
# window, as large as the movie's picture (the X window is the client area).
window=$(wait_for_window "Zerva Video Player" 300)
[ -n "$window" ] || fail "the player's window did not appear"
for _ in $(seq 1 100); do
  [ "$(window_size "$window")" = "${width}x$height" ] && break
  sleep 0.1
done
[ "$(window_size "$window")" = "${width}x$height" ] || fail "the window is $(window_size "$window"), not ${width}x$height"
shown_at=$(date +%s%N)
declare -a taken

# The picture: the window's client area, which must be one of the decoder's frames (whichever
# the player had reached). A few shots are taken at once, while the movie still plays, and
# matched afterwards.
for shot in 1 2 3 4 5; do
  import -window "$window" -depth 8 "rgb:$out/shot$shot.rgb" 2>/dev/null || true
  taken[$shot]=$((($(date +%s%N) - shown_at) / 1000000))
  sleep 0.1
done
matched=""
for shot in 1 2 3 4 5; do
  [ -s "$out/shot$shot.rgb" ] || continue
  result=$(python3 tests/player_e2e/frame_match.py "$out/shot$shot.rgb" "$width" "$height" "$out/frames")
  by_clock=$(awk "BEGIN { print int(${taken[$shot]} * $rate / 1000) + 1 }")
  echo "shot $shot, ${taken[$shot]} ms after the window appeared (about frame $by_clock by the clock): $result"
  if [ "${result%% *}" != 0 ]; then
    matched=${result%% *}
    convert -size "${width}x$height" -depth 8 "rgb:$out/shot$shot.rgb" "$out/frame.png"
    break
  fi
done
rm -f "$out"/shot*.rgb
[ -n "$matched" ] || fail "the window does not show the movie (0 = no frame matches; closest frame and mean difference follow)"
echo "The window showed frame $matched of the movie"

box=$(wait_for_window "Zerva Playback Summary" 60)
[ -n "$box" ] || fail "no playback summary"
sleep 0.5  # the box is mapped before Wine has painted it
import -window root "$out/summary.png"
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key --window "$box" Return || true
code=0
wait "$player" || code=$?
player=""
rm -rf "$out/frames"
[ "$code" = 0 ] || fail "zervaplay exited $code"
echo "zervaplay played the demo movie and exited $code"
echo "A frame during playback: $out/frame.png; the playback summary: $out/summary.png"

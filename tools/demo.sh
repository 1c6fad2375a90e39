#!/usr/bin/env bash
# The main job on the built-in default: set up, build, describe the demo movie the build writes,
# and play it in zervaplay (the 64-bit build, under wine64, in a virtual display when none is
# set). Leaves build/demo/frame.png (a frame during playback) and build/demo/summary.png (the
# playback summary) behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/setup.sh all
bash tools/setup.sh demo
cmake --preset native-release >/dev/null
cmake --build build/native-release --target zrvinfo demo_movie >/dev/null
cmake --preset win64 >/dev/null
cmake --build build/win64 --target zervaplay >/dev/null
build/native-release/tools/zrvinfo build/native-release/demo.zrv | head -20
echo "..."

out=$root/build/demo
mkdir -p "$out"
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  display=110
  while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  sleep 1
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null' EXIT
movie="Z:$(echo "$root/build/native-release/demo.zrv" | tr / '\\')"
# The paced sound device plays in real time, as a sound card does: the sound keeps up.
ZERVA_SOUND_DEVICE=paced bash cmake/wine-run.sh build/win64/player/zervaplay.exe "$movie" /S >/dev/null 2>&1 &
player=$!
sleep 2
import -window root "$out/frame.png"
for _ in $(seq 1 150); do
  box=$(xdotool search --name "^Zerva Playback Summary$" 2>/dev/null | head -1 || true)
  [ -n "$box" ] && break
  sleep 0.2
done
sleep 0.5
import -window root "$out/summary.png"
if [ -n "${box:-}" ]; then
  xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
  xdotool key --window "$box" Return || true
fi
code=0
wait "$player" || code=$?
echo "zervaplay played the demo movie and exited $code"
echo "A frame during playback: $out/frame.png; the playback summary: $out/summary.png"

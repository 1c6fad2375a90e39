#!/usr/bin/env bash
# Runs a Windows test program on a display of its own with the given depth: a private Xvfb on a
# free display number, a private Wine prefix beside the build tree, both gone afterwards.
# Usage: run_on_display.sh DEPTH PROGRAM [ARGS...]
set -u
depth=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
display=120
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "800x600x$depth" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; WINEPREFIX="$ZERVA_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
# A prefix per depth: the Wine desktop of one display is not shared with another.
export ZERVA_WINEPREFIX=${ZERVA_DEPTH_PREFIX_ROOT:-$PWD}/wineprefix-depth$depth
"$here/../../cmake/wine-run.sh" "$@"

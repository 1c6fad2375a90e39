#!/usr/bin/env bash
# zervaplay end to end: a list played twice then the closing clip, Escape ending the list, a
# movie that cannot be opened, and a self-playing program.
# Usage: zervaplay_e2e.sh WINE_RUN ZERVAPLAY_EXE ZRVDEMO ZRVPACK_EXE
set -u
wine_run=$1 player=$2 zrvdemo=$3 zrvpack=$4
. "$(dirname "$0")/e2e_common.sh"
"$zrvdemo" "$work/demo.zrv" || { echo "cannot write the demo movie"; exit 1; }
movie="Z:$(echo "$work/demo.zrv" | tr / '\\')"

# A list of two played twice (four plays of 3 s), then the closing clip for 2.25 s: exit 0.
start=$(date +%s%N)
timeout 120 "$wine_run" "$player" "$movie" "$movie" /L2 >/dev/null 2>&1
code=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
check "a list played twice exits 0 (exit $code)" $([ $code = 0 ]; echo $?)
check "it takes the plays and the clip ($took ms)" $([ $took -ge 14000 ] && [ $took -le 40000 ]; echo $?)

# Escape during a movie that loops forever ends the list; the clip follows; exit 0.
"$wine_run" "$player" "$movie" /L >/dev/null 2>&1 &
pid=$!
window=$(wait_for_window "Zerva Video Player")
# The window carries the program's icon (a yellow "Z", 0xFFFFDC00 in ARGB) for the taskbar.
icon_ok=1
for _ in $(seq 1 50); do
  xprop -id "$window" -notype 32c _NET_WM_ICON 2>/dev/null | tr ',' '\n' | grep -qx ' *4294958080' && { icon_ok=0; break; }
  sleep 0.2
done
check "the window shows the program's own icon" $icon_ok
# Playing: the window has the picture's size (the X window is the client area).
for _ in $(seq 1 100); do
  xdotool getwindowgeometry "$window" 2>/dev/null | grep -q 'Geometry: 320x240' && break
  sleep 0.2
done
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus "$window" 2>/dev/null
xdotool key --window "$window" Escape
escaped=$(date +%s%N)
wait $pid
code=$?
after=$(( ($(date +%s%N) - escaped) / 1000000 ))
check "Escape ends a movie that loops forever (exit $code)" $([ $code = 0 ] && [ -n "$window" ]; echo $?)
check "the closing clip shows for about 2.25 s after Escape ($after ms)" $([ $after -ge 1800 ] && [ $after -le 8000 ]; echo $?)

# A movie that cannot be opened: a "Zerva Error" box, exit 1.
"$wine_run" "$player" 'Z:\nowhere\missing.zrv' >/dev/null 2>&1 &
pid=$!
box=$(wait_for_window "Zerva Error")
check "a movie that cannot be opened shows \"Zerva Error\"" $([ -n "$box" ]; echo $?)
[ -n "$box" ] && { xdotool windowactivate --sync "$box" >/dev/null 2>&1; xdotool key --window "$box" Return; }
wait_for_exit 20
check "and exits 1 (exit $code)" $([ $code = 1 ]; echo $?)

# A self-playing program made by zrvpack plays the movie appended to it.
"$wine_run" "$zrvpack" "$(to_windows "$player")" "$movie" "$(to_windows "$work/selfplay.exe")" >/dev/null 2>&1
start=$(date +%s%N)
timeout 60 "$wine_run" "$work/selfplay.exe" >/dev/null 2>&1
code=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
check "a self-playing program plays its movie and exits 0 (exit $code, $took ms)" $([ $code = 0 ] && [ $took -ge 4000 ]; echo $?)

finish_checks

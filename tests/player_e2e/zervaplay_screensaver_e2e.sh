#!/usr/bin/env bash
# zervaplay as a screensaver (a packed program named *.scr) end to end: /c shows only the
# no-settings message, /p without a window exits at once, /s ends on the sixth pointer move and
# not on the fifth, a click ends it when run without a code, and a preview is a child of the
# window it is given.
# Usage: zervaplay_screensaver_e2e.sh WINE_RUN ZERVAPLAY_EXE ZRVENC ZRVPACK_EXE PREVIEW_PARENT_EXE
set -u
wine_run=$1 player=$2 zrvenc=$3 zrvpack=$4 preview_parent=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_common.sh"

"$zrvenc" "$work/movie.zrv" --test --size 160x120 --frames 20 --rate 10 >/dev/null &&
  "$wine_run" "$zrvpack" "$(to_windows "$player")" "$(to_windows "$work/movie.zrv")" \
    "$(to_windows "$work/saver.scr")" >/dev/null 2>&1 && [ -f "$work/saver.scr" ]
[ $? = 0 ] || { echo "cannot make the screensaver"; exit 1; }

pid=""
start_saver() {
  "$wine_run" "$work/saver.scr" "$@" >/dev/null 2>&1 &
  pid=$!
}
running() { kill -0 "$pid" 2>/dev/null; }
screen_sized_windows() {
  local n=0 WIDTH HEIGHT
  for w in $(xdotool search --name "^Zerva Video Player\$" 2>/dev/null); do
    WIDTH=0 HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
    [ "$WIDTH" -ge 1024 ] && [ "$HEIGHT" -ge 768 ] && n=$((n + 1))
  done
  echo $n
}

# /c: only the message box "Zerva Video Player"; no player window; OK ends it with exit 0.
start_saver /c
box=$(wait_for_window "Zerva Video Player")
sleep 1
windows=$(xdotool search --name "^Zerva Video Player\$" 2>/dev/null | wc -l)
check "/c shows the no-settings box" "$([ -n "$box" ]; echo $?)"
check "and no player window ($windows windows of that name, $(screen_sized_windows) full screen)" \
  "$([ "$windows" = 1 ] && [ "$(screen_sized_windows)" = 0 ]; echo $?)"
[ -n "$box" ] && { xdotool windowfocus "$box" 2>/dev/null; xdotool key --window "$box" Return; }
wait_for_exit 10
check "OK ends it (exit $code)" "$([ "$code" = 0 ]; echo $?)"

# /p without a window: exits at once with 0.
start=$(date +%s%N)
start_saver /p
wait_for_exit 20
took=$(( ($(date +%s%N) - start) / 1000000 ))
check "/p without a window exits at once (exit $code, $took ms, $(screen_sized_windows) windows)" \
  "$([ "$code" = 0 ] && [ "$took" -lt 10000 ]; echo $?)"

# /s: full screen; five pointer moves are ignored, the sixth ends it (the closing clip, then exit 0).
xdotool mousemove 100 100
start_saver /s
window=$(wait_for_window "Zerva Video Player")
sleep 2
check "/s plays full screen ($(screen_sized_windows) screen-sized windows)" "$([ "$(screen_sized_windows)" = 1 ]; echo $?)"
for i in 1 2 3 4 5; do
  xdotool mousemove $((100 + 20 * i)) 100
  sleep 0.4
done
sleep 2
check "five pointer moves do not end it" "$(running; echo $?)"
xdotool mousemove 300 300
wait_for_exit 15
check "the sixth does (exit $code)" "$([ "$code" = 0 ]; echo $?)"

# Run without a code: a mouse click ends it.
start_saver
window=$(wait_for_window "Zerva Video Player")
sleep 2
check "run without a code plays" "$(running && [ "$(screen_sized_windows)" = 1 ]; echo $?)"
xdotool click 1
wait_for_exit 15
check "a click ends it (exit $code)" "$([ "$code" = 0 ]; echo $?)"

# Preview: a parent window of 200 x 150 whose handle goes after /p holds the player as a child
# filling it; the preview ends with its parent.
timeout 60 "$wine_run" "$preview_parent" "$(to_windows "$work/saver.scr")" 3000 >"$work/preview.txt" 2>&1
parent_code=$?
report=$(tr -d '\r' < "$work/preview.txt" | tr '\n' ' ')
check "a preview is a child filling its parent ($report)" \
  "$(grep -q 'child found visible 200x150 at 0,0' "$work/preview.txt"; echo $?)"
check "and ends with its parent (exit $parent_code)" "$([ $parent_code = 0 ]; echo $?)"

finish_checks

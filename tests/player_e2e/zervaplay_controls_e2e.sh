#!/usr/bin/env bash
# zervaplay's controls end to end: '.' skipping to the next movie, the /U masks, pausing and
# single steps checked against the decoder's own frames, and pausing while another window has
# the focus (unless /J).
# Usage: zervaplay_controls_e2e.sh WINE_RUN ZERVAPLAY_EXE ZRVENC ZRVDUMP
set -u
wine_run=$1 player=$2 zrvenc=$3 zrvdump=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_common.sh"

# Movies told apart by their size (the window's client area is the picture): a short first, a
# long second (15 s) whose frames the screenshots are matched against, a short third.
"$zrvenc" "$work/first.zrv" --test --size 160x120 --frames 20 --rate 10 >/dev/null &&
  "$zrvenc" "$work/second.zrv" --test --size 192x144 --frames 150 --rate 10 >/dev/null &&
  "$zrvenc" "$work/third.zrv" --test --size 224x168 --frames 20 --rate 10 >/dev/null &&
  mkdir "$work/frames" && "$zrvdump" "$work/second.zrv" --rgb "$work/frames" --format 3 >/dev/null
[ $? = 0 ] || { echo "cannot write the test movies"; exit 1; }
first=$(to_windows "$work/first.zrv") second=$(to_windows "$work/second.zrv") third=$(to_windows "$work/third.zrv")
frame_count=150

pid="" window=""
start_player() {
  "$wine_run" "$player" "$@" >/dev/null 2>&1 &
  pid=$!
  window=$(wait_for_window "Zerva Video Player")
}
size_now() {
  local WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
  echo "${WIDTH}x$HEIGHT"
}
wait_for_size() {  # size, seconds
  for _ in $(seq 1 $(($2 * 10))); do
    [ "$(size_now)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# The frame of the second movie the window shows (from 1), or 0 when it shows none of them.
frame_now() {
  import -window "$window" -depth 8 "rgb:$work/shot.rgb" 2>/dev/null
  python3 "$here/frame_match.py" "$work/shot.rgb" 192 144 "$work/frames" | cut -d' ' -f1
}
# The frame shown once it has stayed the same for half a second (at most 5 s of waiting).
settled_frame() {
  local last=-1 now
  for _ in $(seq 1 10); do
    now=$(frame_now)
    [ "$now" = "$last" ] && { echo "$now"; return; }
    last=$now
    sleep 0.5
  done
  echo "$last"
}
# Whether the picture moves on within 3 s.
frames_advance() {
  local before now
  before=$(frame_now)
  for _ in $(seq 1 15); do
    sleep 0.2
    now=$(frame_now)
    [ "$now" != "$before" ] && [ "$now" != 0 ] && return 0
  done
  return 1
}
# A person clicks into the player window, which takes the focus.
click_player() {
  xdotool windowfocus "$window" 2>/dev/null
  xdotool click --window "$window" 1
  sleep 0.3
}
press() { xdotool key --window "$window" "$1"; }
# Ends a player left running by a check: Escape, then the closing clip.
end_player() {
  kill -0 "$pid" 2>/dev/null || return
  click_player
  press Escape
  wait_for_exit 20
}

# '.' during the second movie of three moves on to the third at once.
start_player "$first" "$second" "$third"
wait_for_size 192x144 20 && second_shown=yes || second_shown=no
click_player
press period
wait_for_size 224x168 4
check "'.' during the second movie of three shows the third (second shown: $second_shown, then $(size_now))" \
  "$([ "$second_shown" = yes ] && [ "$(size_now)" = 224x168 ]; echo $?)"
wait_for_exit 20
check "and the list ends as usual (exit $code)" "$([ "$code" = 0 ]; echo $?)"

# /U2: '.' does nothing; Escape still ends the list.
start_player "$second" "$third" /U2
wait_for_size 192x144 20
click_player
press period
sleep 2.5
check "with /U2 '.' does not skip ($(size_now))" "$([ "$(size_now)" = 192x144 ]; echo $?)"
press Escape
wait_for_exit 20
check "with /U2 Escape still ends the list (exit $code)" "$([ "$code" = 0 ]; echo $?)"

# /U4: Escape does nothing; '.' still ends the movie.
start_player "$second" /L /U4
wait_for_size 192x144 20
click_player
press Escape
sleep 3.5
check "with /U4 Escape does not end the movie" "$(kill -0 "$pid" 2>/dev/null && [ "$(size_now)" = 192x144 ]; echo $?)"
press period
wait_for_exit 20
check "with /U4 '.' still ends it (exit $code)" "$([ "$code" = 0 ]; echo $?)"

# /U1: space does not pause and Enter does not step.
start_player "$second" /L /U1
wait_for_size 192x144 20
click_player
press space
sleep 0.5
check "with /U1 space does not pause" "$(frames_advance; echo $?)"
press Return
check "with /U1 Enter leaves the movie playing" "$(frames_advance; echo $?)"
end_player

# Space pauses; each Enter shows exactly the next of the decoder's frames; space resumes.
start_player "$second" /L
wait_for_size 192x144 20
click_player
sleep 1
press space
paused=$(settled_frame)
sleep 1
check "space pauses (frame $paused, then $(frame_now))" "$([ "$paused" != 0 ] && [ "$(frame_now)" = "$paused" ]; echo $?)"
shown=$paused
steps=""
for _ in 1 2 3; do
  press Return
  expected=$((shown % frame_count + 1))
  shown=$(settled_frame)
  steps="$steps $shown"
  [ "$shown" = "$expected" ] || break
done
last_step=$(((paused + 2) % frame_count + 1))
check "each Enter shows exactly one more frame (from $paused:$steps)" "$([ "$shown" = "$last_step" ]; echo $?)"
press space
check "space resumes" "$(frames_advance; echo $?)"
end_player

# Another window taking the focus pauses the movie; clicking the player again resumes it. With
# /J it plays on.
xmessage -name zerva_other_window -geometry +0+0 "another program" &
other_pid=$!
other=""
for _ in $(seq 1 50); do
  other=$(xdotool search --classname zerva_other_window 2>/dev/null | head -1)
  [ -n "$other" ] && break
  sleep 0.2
done
for keep_playing in "" /J; do
  start_player "$second" /L $keep_playing
  wait_for_size 192x144 20
  click_player
  sleep 0.5
  xdotool windowfocus "$other" 2>/dev/null
  sleep 0.5
  if [ -z "$keep_playing" ]; then
    away=$(settled_frame)
    sleep 1
    check "losing the focus pauses (frame $away, then $(frame_now))" "$([ "$away" != 0 ] && [ "$(frame_now)" = "$away" ]; echo $?)"
    click_player
    check "regaining the focus resumes" "$(frames_advance; echo $?)"
  else
    check "with /J losing the focus does not pause" "$(frames_advance; echo $?)"
  fi
  end_player
done
kill "$other_pid" 2>/dev/null

finish_checks

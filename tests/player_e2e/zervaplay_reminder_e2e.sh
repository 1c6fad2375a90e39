#!/usr/bin/env bash
# The update reminder end to end: with "qelvideo.exe" beside the player, playing a movie file
# first asks "New version check..."; after the answer it does not ask again that day; it never
# asks without qelvideo.exe or for a movie appended to the program.
# Usage: zervaplay_reminder_e2e.sh WINE_RUN ZERVAPLAY_EXE ZRVENC ZRVPACK_EXE
set -u
wine_run=$1 player=$2 zrvenc=$3 zrvpack=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_common.sh"
prefix=${ZERVA_WINEPREFIX:-${WINEPREFIX:-$(cd "$(dirname "$wine_run")" && pwd)/../build/wineprefix}}
profile="$prefix/drive_c/windows/win.ini"

mkdir "$work/tools" "$work/alone" &&
  "$zrvenc" "$work/movie.zrv" --test --size 160x120 --frames 10 --rate 10 >/dev/null &&
  cp "$player" "$work/tools/zervaplay.exe" && cp "$player" "$work/alone/zervaplay.exe" &&
  echo "the front end" > "$work/tools/qelvideo.exe" &&
  "$wine_run" "$zrvpack" "$(to_windows "$player")" "$(to_windows "$work/movie.zrv")" \
    "$(to_windows "$work/tools/selfplay.exe")" >/dev/null 2>&1 && [ -f "$work/tools/selfplay.exe" ]
[ $? = 0 ] || { echo "cannot set up the players"; exit 1; }
movie=$(to_windows "$work/movie.zrv")

forget_last_check() { [ -f "$profile" ] && sed -i '/^LastVersionCheckDate=/d' "$profile"; }
last_check() { grep -a '^LastVersionCheckDate=' "$profile" 2>/dev/null | tr -d '\r' | cut -d= -f2; }

# Runs a player to its end, answering the reminder with No when it asks; sets asked (yes/no)
# and code.
asked=no code=0
play_and_answer() {
  "$wine_run" "$@" >/dev/null 2>&1 &
  local pid=$! box=""
  asked=no
  for _ in $(seq 1 75); do
    box=$(xdotool search --name "^New version check\\.\\.\\.\$" 2>/dev/null | head -1)
    [ -n "$box" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.2
  done
  if [ -n "$box" ]; then
    asked=yes
    sleep 0.5
    xdotool windowfocus "$box" 2>/dev/null
    xdotool key --window "$box" n
  fi
  wait_for_exit 30
}

forget_last_check
play_and_answer "$work/alone/zervaplay.exe" "$movie"
check "no reminder without qelvideo.exe beside the player (asked: $asked, exit $code)" \
  "$([ $asked = no ] && [ $code = 0 ]; echo $?)"

forget_last_check
play_and_answer "$work/tools/selfplay.exe"
check "no reminder for a movie appended to the program (asked: $asked, exit $code)" \
  "$([ $asked = no ] && [ $code = 0 ]; echo $?)"

forget_last_check
play_and_answer "$work/tools/zervaplay.exe" "$movie"
check "with qelvideo.exe beside it, a movie file brings the reminder (asked: $asked)" "$([ $asked = yes ]; echo $?)"
check "answered No, the movie plays (exit $code)" "$([ $code = 0 ]; echo $?)"
check "and the answer is remembered as today ($(last_check))" "$([ "$(last_check)" = "$(date +%Y-%m-%d)" ]; echo $?)"

play_and_answer "$work/tools/zervaplay.exe" "$movie"
check "no reminder again on the same day (asked: $asked, exit $code)" "$([ $asked = no ] && [ $code = 0 ]; echo $?)"
forget_last_check

finish_checks

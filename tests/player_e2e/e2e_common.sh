# shellcheck shell=bash
# Shared by the zervaplay end-to-end scripts: a display, the checks' tally, and the player's window.
# Source it; it sets DISPLAY (starting a private Xvfb when none is given) and a work folder.
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  display=120
  while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  sleep 1
fi

failures=0
passes=0
check() {  # name, condition result
  if [ "$2" = 0 ]; then echo "ok: $1"; passes=$((passes + 1)); else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
finish_checks() {
  echo "$passes checks passed, $failures failed"
  [ $failures = 0 ]
}

to_windows() { echo "Z:$(echo "$1" | tr / '\\')"; }

# The first window titled $1 that appears within 20 s, or "".
wait_for_window() {
  local found=""
  for _ in $(seq 1 100); do
    found=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$found" ] && break
    sleep 0.2
  done
  echo "$found"
}

# Waits up to $1 seconds for the program started as $pid to exit; sets code to its exit code
# (124 when it had to be ended).
wait_for_exit() {
  for _ in $(seq 1 $(($1 * 5))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid"
    code=124
  else
    wait "$pid"
    code=$?
  fi
}

#!/usr/bin/env bash
# Every test, as CI runs them: builds the native tree (with AddressSanitizer and
# UndefinedBehaviorSanitizer), the tsan tree (the decoder core's tests under ThreadSanitizer),
# the win32 and win64 trees and the fuzz targets; runs the native tests, the core tests under
# ThreadSanitizer, the win64 tests under wine64 in a virtual display with a private Wine prefix,
# and each fuzz target briefly on its seeds.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
fuzz_seconds=${ZERVA_FUZZ_SECONDS:-10}

bash tools/setup.sh all || exit 1

step() { echo; echo "==== $* (at ${SECONDS}s)"; }
fail() { echo "FAILED: $*"; exit 1; }

step "configure and build: native, tsan, win64, win32, fuzz"
mkdir -p build
for preset in native tsan win64 win32 fuzz; do
  cmake --preset "$preset" >"build/$preset.log" 2>&1 || { cat "build/$preset.log"; fail "configure $preset"; }
  cmake --build --preset "$preset" -j "$jobs" >>"build/$preset.log" 2>&1 || { tail -50 "build/$preset.log"; fail "build $preset"; }
  rm -f "build/$preset.log"
done
ls -la build/win32/player/zervaplay.exe build/win32/vidkit/vidkit.dll 2>/dev/null || true

scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  WINEPREFIX="$scratch/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
count_ctest() {
  local log=$1 line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  [ -n "$line" ] || { failed=$((failed + 1)); return; }
  local bad total
  bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

step "native tests (sanitizers)"
ctest --preset native -j "$jobs" 2>&1 | tee "$scratch/native.log"
count_ctest "$scratch/native.log"

step "win32 tests that need no Wine (the shipped DLL's export table)"
ctest --preset win32 2>&1 | tee "$scratch/win32.log"
count_ctest "$scratch/win32.log"

step "core tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j "$jobs" 2>&1 | tee "$scratch/tsan.log"
count_ctest "$scratch/tsan.log"

step "win64 tests under wine64"
display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
export ZERVA_WINEPREFIX="$scratch/wineprefix"
ctest --preset win64 -j "$jobs" 2>&1 | tee "$scratch/win64.log"
count_ctest "$scratch/win64.log"

# The display is no longer needed; the fuzz step below waits for its own jobs only.
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""

step "fuzz targets, ${fuzz_seconds}s each"
seeds="$scratch/seeds"
mkdir -p "$seeds"
build/fuzz/fuzz/make_seeds "$seeds" || fail "make_seeds"
# Each target on its own core: the targets are single-threaded.
run_fuzz_target() {
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$scratch/corpus-$name"
  # Allocations the machine cannot make fail as they would on a small machine.
  if ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024 \
     "$target" -max_total_time="$fuzz_seconds" -max_len=300000 -rss_limit_mb=3072 -malloc_limit_mb=4096 \
       -artifact_prefix="$scratch/$name-" "$scratch/corpus-$name" "$seeds" >"$scratch/$name.log" 2>&1; then
    echo "$name: $(grep -E '^Done [0-9]+ runs' "$scratch/$name.log")" >"$scratch/$name.result"
  else
    { tail -40 "$scratch/$name.log"; echo "$name: FAILED"; } >"$scratch/$name.result"
  fi
}
pids=()
for target in build/fuzz/fuzz/*_fuzz; do
  run_fuzz_target "$target" &
  pids+=($!)
  while [ "${#pids[@]}" -ge "$jobs" ]; do
    wait -n "${pids[@]}"
    still=()
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && still+=("$pid"); done
    pids=("${still[@]}")
  done
done
[ "${#pids[@]}" -eq 0 ] || wait "${pids[@]}"
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  cat "$scratch/$name.result"
  if tail -1 "$scratch/$name.result" | grep -q ': FAILED$'; then
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done

echo
echo "tests: $passed passed, $failed failed (${SECONDS}s)"
[ "$failed" -eq 0 ]

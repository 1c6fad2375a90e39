#!/usr/bin/env bash
# Runs a Windows program of the win64 tree under wine64: the ctest emulator.
#
# Each test run has a private Wine prefix (ZERVA_WINEPREFIX, or one beside the build tree),
# made on first use. Programs get a display (DISPLAY, or a private Xvfb) and a sound device whose
# played samples land in the file named by ZERVA_SOUND_CAPTURE (a Unix path; the program sees it
# through drive Z:), as a WAV file of 16-bit samples. Two devices, chosen by ZERVA_SOUND_DEVICE:
#
#  - "file" (the default): ALSA's default PCM is the file plugin over the null device. The file
#    starts when the device is opened and holds the samples at the rate and channel count the
#    program's sound was mixed at, but the null device has no clock: Wine plays through it faster
#    than real time.
#  - "paced": a private PulseAudio server with a null sink, which consumes sound in real time,
#    and a recorder of the sink's monitor. The file starts before the program and runs on without
#    gaps (silence when nothing plays), one sample per sample time, at the sink's rate, so a
#    position in it is a moment in time: what timing tests need.
set -u
here=$(cd "$(dirname "$0")" && pwd)
wine=${ZERVA_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX=${ZERVA_WINEPREFIX:-${WINEPREFIX:-$here/../build/wineprefix}}
export WINEARCH=win64

# A sound system mixes above ordinary work: the sound server raises itself, and the programs
# (whose Wine threads mix and hand over their sound), the Wine server they talk to and the
# recorder run raised as well where that is allowed (as root). On a loaded machine they would
# otherwise miss their turns, and the paced device would play gaps. The kernel shares the
# processor between sessions before it looks at niceness, so this runs in a session of its own
# whose share is raised too. Only for the paced device: windowed tests that follow a raised
# session were seen to find the display not yet showing what DirectDraw drew.
if [ "${ZERVA_SOUND_DEVICE:-file}" = paced ] && [ -z "${ZERVA_RAISED:-}" ] && nice -n -11 true 2>/dev/null; then
  export ZERVA_RAISED=1
  exec setsid -w nice -n -11 bash -c 'echo -11 2>/dev/null >/proc/self/autogroup; exec bash "$0" "$@"' "$0" "$@"
fi

# One prefix initialisation at a time; later runs find it ready.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.zerva-ready" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null
    touch "$WINEPREFIX/.zerva-ready"
  fi
) 9>"$WINEPREFIX/.lock"

# A private sound device for this program.
sound_home=$(mktemp -d "${TMPDIR:-/tmp}/zerva-sound.XXXXXX")
export ZERVA_SOUND_CAPTURE=${ZERVA_SOUND_CAPTURE:-$sound_home/capture.raw}
export HOME=$sound_home
helpers=()
cleanup() {
  # The recorder first, so that it sees the sink to its end; then the server.
  for pid in "${helpers[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$sound_home"
}
trap cleanup EXIT

case "${ZERVA_SOUND_DEVICE:-file}" in
  paced)
    # Nothing outside this folder: its own socket, runtime and state folders, no autospawn, no
    # modules but the sink and the socket.
    export PULSE_RUNTIME_PATH=$sound_home/pulse PULSE_STATE_PATH=$sound_home/pulse-state
    export PULSE_SERVER=unix:$sound_home/pulse/native PULSE_CLIENTCONFIG=$sound_home/client.conf
    mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
    echo "autospawn = no" > "$PULSE_CLIENTCONFIG"
    cat > "$sound_home/server.pa" <<PULSE
load-module module-null-sink sink_name=zerva_paced rate=44100 channels=2
load-module module-native-protocol-unix auth-anonymous=1 socket=$sound_home/pulse/native
set-default-sink zerva_paced
PULSE
    # -n: none of the system's configuration; as root (CI) the server only warns.
    pulseaudio -n -F "$sound_home/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      --disable-shm=yes --log-target=file:"$sound_home/pulse.log" >/dev/null 2>&1 &
    helpers=($!)
    for _ in $(seq 100); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.05
    done
    if ! pactl info >/dev/null 2>&1; then
      echo "wine-run.sh: the paced sound server did not start:" >&2
      cat "$sound_home/pulse.log" >&2
      exit 1
    fi
    # A short record latency keeps the sink from mixing far ahead of the moment it plays.
    parec --device=zerva_paced.monitor --latency-msec=20 --file-format=wav "$ZERVA_SOUND_CAPTURE" &
    helpers=($! "${helpers[@]}")
    # The recorder takes about a second to start: the program starts once samples arrive.
    recording() { [ "$(stat -c %s "$ZERVA_SOUND_CAPTURE" 2>/dev/null || echo 0)" -gt 4096 ]; }
    for _ in $(seq 100); do
      recording && break
      sleep 0.05
    done
    if ! recording; then
      echo "wine-run.sh: the paced sound device's recorder did not start" >&2
      exit 1
    fi
    # The program's sound stream holds a quarter of a second at the server: a thread of Wine's
    # sound path that misses its turns on a busy machine then delays nothing. Windows mixes at
    # real-time priority, so ordinary work never starves it; Wine 8 runs all of a program's
    # threads at one priority, so its mixing threads take turns with any busy thread the
    # program has, and a tenth of a second was seen to run dry (a 50 ms gap, once in a few runs).
    export PULSE_LATENCY_MSEC=250
    # The Wine server a program starts detaches into a session of its own, which the kernel
    # shares out as ordinary work, whatever this session's share: on a busy machine every wait,
    # mutex and event of the program (and of Wine's sound threads) then queues behind other
    # work, for up to seconds. So this session starts the server itself, in the foreground,
    # once the server of an earlier program has ended; it ends a few seconds after the program.
    if [ -n "${ZERVA_RAISED:-}" ]; then
      server="$(dirname "$wine")/wineserver"
      [ -x "$server" ] || server=wineserver
      timeout 30 "$server" -w 2>/dev/null
      "$server" -f >/dev/null 2>&1 &
    fi
    ;;
  *)
    # No PulseAudio server, so Wine takes ALSA.
    export PULSE_SERVER=unix:$sound_home/no-server PULSE_CLIENTCONFIG=$sound_home/client.conf
    echo "autospawn = no" > "$PULSE_CLIENTCONFIG"
    cat > "$sound_home/.asoundrc" <<ALSA
pcm.!default {
  type plug
  slave { pcm "zerva_capture"; format S16_LE }
}
pcm.zerva_capture {
  type file
  slave.pcm "null"
  file "$ZERVA_SOUND_CAPTURE"
  format "wav"
}
ctl.!default { type hw card 0 }
ALSA
    ;;
esac

if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" "$wine" "$@"
else
  "$wine" "$@"
fi

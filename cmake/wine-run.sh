#!/usr/bin/env bash
# Runs a Windows program of the win64 tree under wine64: the ctest emulator.
#
# Each test run has a private Wine prefix (ZERVA_WINEPREFIX, or one beside the build tree),
# made on first use. Programs get a display (DISPLAY, or a private Xvfb) and a sound device:
# ALSA's default PCM is the file plugin over the null device, so what a program plays lands in
# the file named by ZERVA_SOUND_CAPTURE (a Unix path; the program sees it through drive Z:), as
# a WAV file of 16-bit samples at the rate and channel count the program's sound was mixed at.
set -u
here=$(cd "$(dirname "$0")" && pwd)
wine=${ZERVA_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX=${ZERVA_WINEPREFIX:-${WINEPREFIX:-$here/../build/wineprefix}}
export WINEARCH=win64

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
trap 'rm -rf "$sound_home"' EXIT
export ZERVA_SOUND_CAPTURE=${ZERVA_SOUND_CAPTURE:-$sound_home/capture.raw}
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
export HOME=$sound_home

if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" "$wine" "$@"
else
  "$wine" "$@"
fi

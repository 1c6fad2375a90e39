#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian machine. "native" is enough for the native
# tree; "all" adds the Windows cross compilers, wine64, Xvfb and clang's fuzzer; "demo" the
# screenshot tool of the main job.
set -euo pipefail
profile=${1:-all}

native=(cmake ninja-build g++ libgtest-dev libbenchmark-dev libyuv-dev libvorbis-dev libtheora-dev
        libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev
        libimagequant-dev zlib1g-dev libsamplerate0-dev libspeexdsp-dev)
all=("${native[@]}" clang libclang-rt-14-dev g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
     googletest wine64 xvfb xauth xdotool imagemagick x11-utils python3 pulseaudio pulseaudio-utils
     gstreamer1.0-plugins-base gstreamer1.0-plugins-good)  # Wine's DirectShow splitters (never the libav plugin)
demo=(imagemagick)
case "$profile" in
  native) wanted=("${native[@]}") ;;
  all) wanted=("${all[@]}") ;;
  demo) wanted=("${demo[@]}") ;;
  *) echo "usage: tools/setup.sh [native|all|demo]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

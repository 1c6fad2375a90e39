#!/usr/bin/env bash
# The main job on the built-in default: set up, build the native tree (which writes the demo
# movie) and describe the demo movie.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh native
cmake --preset native-release >/dev/null
cmake --build build/native-release --target zrvinfo demo_movie >/dev/null
build/native-release/tools/zrvinfo build/native-release/demo.zrv

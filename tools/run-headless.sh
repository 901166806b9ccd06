#!/usr/bin/env bash
# Runs the player's start-up without a display (SDL's offscreen driver) for
# a number of frames at a fixed frame time and writes the last frame as PNG:
#   bash tools/run-headless.sh [FRAMES] [OUT.png] [BUILD_DIR]
# defaults: 60 frames, headless.png, build. Builds QORHeadless when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
FRAMES=${1:-60}
OUT=${2:-headless.png}
BUILD=${3:-build}
HEADLESS="$BUILD/player/QORPlayer/QORHeadless"
if [ ! -x "$HEADLESS" ]; then
  [ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" -j "${QOR_JOBS:-3}" --target QORHeadless
fi
case "$OUT" in /*) ;; *) OUT="$PWD/$OUT" ;; esac
SDL_VIDEODRIVER=offscreen "$HEADLESS" "$FRAMES" "$OUT"
if command -v pngcheck >/dev/null; then pngcheck -q "$OUT"; fi
echo "wrote $OUT"

#!/usr/bin/env bash
# Builds the player and starts it on the bundled demo scene.
#   bash tools/run-player.sh                       # install, build the player in build/, play
#   bash tools/run-player.sh --no-build [BUILD]    # play what BUILD (default build) holds
# The player plays its bundle's copy of data/ (BUILD/player/QORPlayer/
# Contents/Resources/data); both forms copy the repository's data/ there
# first, so an edited configuration or package is the one that plays.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build
if [ "${1:-}" = "--no-build" ]; then
  BUILD=${2:-build}
else
  bash tools/install-deps.sh
  cmake -S . -B "$BUILD" -G Ninja >/dev/null
  # Only what it plays: the player, its bundle and the data copy.
  cmake --build "$BUILD" -j "${QOR_JOBS:-$(nproc)}" --target QORPlayer
fi

PLAYER="$BUILD/player/QORPlayer/QORPlayer"
if [ -x "$PLAYER" ]; then
  RESOURCES="$(cd "$(dirname "$PLAYER")" && pwd)/Contents/Resources"
  mkdir -p "$RESOURCES/data"
  cp -R data/. "$RESOURCES/data/"
  echo "Playing $RESOURCES/data (copied from $(pwd)/data)."
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the player runs without a window (offscreen); stop it with Ctrl+C."
  else
    echo "Ctrl+Q quits, F11 switches full screen."
  fi
  exec "$PLAYER"
fi
echo "No player in $BUILD/player/QORPlayer: build it first (bash tools/run-player.sh)." >&2
exit 1

#!/usr/bin/env bash
# Builds everything and starts the player on the bundled demo scene.
#   bash tools/run-player.sh                       # install, build in build/, play
#   bash tools/run-player.sh --no-build [BUILD]    # play what BUILD (default build) holds
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build
if [ "${1:-}" = "--no-build" ]; then
  BUILD=${2:-build}
else
  bash tools/install-deps.sh
  cmake -S . -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" -j "${QOR_JOBS:-$(nproc)}"
fi

PLAYER="$BUILD/player/QORPlayer/QORPlayer"
if [ -x "$PLAYER" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the player runs without a window (offscreen); stop it with Ctrl+C."
  fi
  exec "$PLAYER"
fi
echo "No player in $BUILD/player/QORPlayer: build it first (bash tools/run-player.sh)." >&2
exit 1

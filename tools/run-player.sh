#!/usr/bin/env bash
# Builds everything and starts the player on the bundled demo scene.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"

PLAYER=build/player/QORPlayer/QORPlayer
if [ -x "$PLAYER" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the player runs without a window (offscreen); stop it with Ctrl+C."
  fi
  exec "$PLAYER"
fi
echo "Built every library of the engine; the player program itself is not written yet, so there is nothing to start."

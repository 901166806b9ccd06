#!/usr/bin/env bash
# Builds the engine with its tests and runs them all.
#   tools/run-tests.sh [build-dir] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

BUILD=${1:-build}
shift || true
JOBS=${QOR_JOBS:-$(nproc)}

cmake -S . -B "$BUILD" -G Ninja -DQOR_TESTS=ON "$@" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

source tools/xvfb.sh
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 900

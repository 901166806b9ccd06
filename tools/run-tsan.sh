#!/usr/bin/env bash
# Builds the scene tests with ThreadSanitizer and runs the ones that start
# threads: the texture pool and the decompression jobs, thread creation
# failing on purpose among them.
#   tools/run-tsan.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${1:-build-tsan}
cmake -S . -B "$BUILD" -G Ninja -DQOR_TESTS=ON -DQOR_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target tests_scene
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} "$BUILD/tests/scene/tests_scene" --gtest_filter='Pool*:Jobs*:TexturePool*'

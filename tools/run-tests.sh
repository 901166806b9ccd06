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

# A fresh build folder has no test times yet: CTest would start the tests
# in their listed order and leave the longest for the end, one or two cores
# running them while the others idle. The times of an earlier run put the
# longest first (CTest keeps its own once it has run).
case " $* " in
  *QOR_SANITIZE=ON*) costs=tools/ctest-costs/sanitizer.txt ;;
  *) costs=tools/ctest-costs/release.txt ;;
esac
bash tools/seed-test-costs.sh "$costs" "$BUILD"

source tools/xvfb.sh
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 900

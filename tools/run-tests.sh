#!/usr/bin/env bash
# Builds the engine with its tests and runs them all.
#   tools/run-tests.sh [--only FOLDER] [build-dir] [extra cmake options...]
# --only FOLDER builds one library's test binary (and the programs its tests
# start) and runs that library's tests only: --only scene, --only render/api.
set -euo pipefail
cd "$(dirname "$0")/.."

ONLY=""
if [ "${1:-}" = --only ]; then
  ONLY=${2:?"--only needs a folder, e.g. --only scene"}
  ONLY=${ONLY%/}
  shift 2
fi

bash tools/install-deps.sh

BUILD=${1:-build}
shift || true
JOBS=${QOR_JOBS:-$(nproc)}

targets=() select=()
if [ -n "$ONLY" ]; then
  if [ ! -f "tests/$ONLY/CMakeLists.txt" ]; then
    echo "no tests for folder '$ONLY' (no tests/$ONLY/CMakeLists.txt)" >&2
    exit 2
  fi
  targets=(--target "tests_${ONLY//\//_}")
  # Each test carries its folder as a label (cmake/qor.cmake).
  select=(-L "^${ONLY}\$")
fi

# Each phase's time goes to the file QOR_TIMES names, when it names one
# (.ci/run prints them at its end).
leg=${QOR_LEG:-$BUILD}
record() { if [ -n "${QOR_TIMES:-}" ]; then printf '%s %s %s\n' "$leg" "$1" "$2" >>"$QOR_TIMES"; fi; }

start=$SECONDS
cmake -S . -B "$BUILD" -G Ninja -DQOR_TESTS=ON "$@" >/dev/null
cmake --build "$BUILD" -j "$JOBS" "${targets[@]}"
record build $((SECONDS - start))

# CI's Release leg checks the links of the built libraries against the
# tiers of the structure check (a library needs nothing above it).
if [ "${QOR_LEG:-}" = release ] && [ -z "$ONLY" ]; then
  bash tools/check-structure.sh --links "$BUILD"
fi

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
# The peers the tests start by name (python3 and its modules, ImageMagick,
# the mesh tools) are the Debian packages tools/install-deps.sh installs:
# /usr/bin goes first, so that a user's own python3 (a version manager's
# shim costs some 30 ms a start and finds none of those modules) is not
# the one they get.
export PATH="/usr/bin:$PATH"
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
# Mesa's software rasteriser draws on the test's own thread: CTest already
# keeps every core busy, and its worker threads only took turns with the
# other tests (the Release tests' summed time 7 % less; the same pixels).
# Not under the address checker: there LeakSanitizer's exit scan of two
# scene drawing suites crashes with the rasteriser on the test's thread.
case " $* " in
  *QOR_SANITIZE=ON*) ;;
  *) export LP_NUM_THREADS=${LP_NUM_THREADS:-0} ;;
esac
start=$SECONDS
status=0
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 900 "${select[@]}" || status=$?
record test $((SECONDS - start))
exit $status

#!/usr/bin/env bash
# Cross-builds the script libraries for Arm64 Linux and runs their tests
# under qemu-aarch64:
#   tools/run-arm64.sh [build-dir]
# The x86-64 native back end is not built there, so a request for native
# code takes the bytecode; the codegen suite (bytecode blocks, generator,
# the differential corpus) checks that the bytecode path is portable.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-arm64}
bash tools/install-deps.sh
JOBS=${QOR_JOBS:-3}
SYSROOT=/usr/aarch64-linux-gnu

leg=${QOR_LEG:-arm64}
record() { if [ -n "${QOR_TIMES:-}" ]; then printf '%s %s %s\n' "$leg" "$1" "$2" >>"$QOR_TIMES"; fi; }

start=$SECONDS
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_TESTS=ON -DQOR_TEST_PCH=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  "-DQOR_ONLY=foundation;script/compiler;script/codegen;script/native" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target tests_script_codegen
record build $((SECONDS - start))

# The binary is checked to be Arm64 code before it runs.
exe="$BUILD/tests/script/codegen/tests_script_codegen"
file -b "$exe" | grep -q "ARM aarch64"
start=$SECONDS
status=0
(cd "$(dirname "$exe")" && qemu-aarch64 -L "$SYSROOT" "./$(basename "$exe")" --gtest_brief=1) || status=$?
record test $((SECONDS - start))
exit $status

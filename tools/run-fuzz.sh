#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for a bounded time.
#   tools/run-fuzz.sh [build-dir] [seconds-per-harness]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-20}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DQOR_FUZZ=ON -DQOR_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${QOR_JOBS:-$(nproc)}" --target fuzzers

shopt -s nullglob
# One harness per core at a time; a failing harness prints its log's tail.
fuzz_one() {
  local h=$1 name corpus seeds
  name=$(basename "$h")
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  echo "fuzzing $name for ${SECONDS_EACH}s"
  "$h" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" $seeds 2>"$BUILD/$name.log" \
    || { tail -n 60 "$BUILD/$name.log"; echo "fuzz harness $name failed"; return 1; }
}

harnesses=()
for h in "$BUILD"/fuzz/fuzz_*; do [ -x "$h" ] && harnesses+=("$h"); done
JOBS=${QOR_JOBS:-$(nproc)}
pids=()
failed=0
for h in "${harnesses[@]}"; do
  fuzz_one "$h" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$JOBS" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ "$failed" = 0 ] || exit 1
echo "fuzz harnesses run: ${#harnesses[@]}"

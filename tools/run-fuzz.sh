#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for a bounded time.
#   tools/run-fuzz.sh [options] [build-dir] [seconds-per-harness]
# Options (for long local runs; CI uses the defaults):
#   -t, --time SECONDS   time per harness (default 20, or the second argument;
#                        twice that for the few listed in time_for)
#   -j, --jobs N         harnesses run at the same time (default: the cores)
#   -o, --only A,B       run only these harnesses (names without "fuzz_")
#   --no-build           use the harnesses already built
#   --report             print a table at the end: per harness the inputs
#                        run, inputs a second, corpus size and findings
#   --seed N             the mutation seed of every harness (default 0: a
#                        new one each run); CI fixes it, so a CI run on the
#                        same tree and corpus makes the same inputs
# Each harness starts from its seeds (fuzz/seeds/<name>) and its corpus of
# earlier runs (<build-dir>/corpus/<name>), with its dictionary from
# fuzz/dicts/ when the format has one; findings go to <build-dir>/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=""
JOBS=""
ONLY=""
BUILD_IT=1
REPORT=0
SEED=0
positional=()
while [ $# -gt 0 ]; do
  case $1 in
    -t|--time) SECONDS_EACH=$2; shift 2 ;;
    -j|--jobs) JOBS=$2; shift 2 ;;
    -o|--only) ONLY=$2; shift 2 ;;
    --no-build) BUILD_IT=0; shift ;;
    --report) REPORT=1; shift ;;
    --seed) SEED=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
BUILD=${positional[0]:-build-fuzz}
SECONDS_EACH=${SECONDS_EACH:-${positional[1]:-20}}
JOBS=${JOBS:-${QOR_JOBS:-$(nproc)}}
case "$SECONDS_EACH$JOBS$SEED" in *[!0-9]*) echo "time and jobs are whole numbers" >&2; exit 2 ;; esac

leg=${QOR_LEG:-fuzz}
record() { if [ -n "${QOR_TIMES:-}" ]; then printf '%s %s %s\n' "$leg" "$1" "$2" >>"$QOR_TIMES"; fi; }
if [ "$BUILD_IT" = 1 ]; then
  bash tools/install-deps.sh
  start=$SECONDS
  # A build folder configured with the harnesses already (CI's sanitizer
  # build, which holds the tests too) keeps its settings.
  if ! grep -qs '^QOR_FUZZ:BOOL=ON' "$BUILD/CMakeCache.txt"; then
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DQOR_FUZZ=ON -DQOR_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j "$JOBS" --target fuzzers
  record build $((SECONDS - start))
fi
# The harnesses' run time, recorded however the run ends.
start=$SECONDS
trap 'record test $((SECONDS - start))' EXIT

# The dictionary a harness shares with the others of its format.
dict_for() {
  case $1 in
    shader_driver|shader_statements|effect_errors) echo fuzz/dicts/effect.dict ;;
    png|gif|jpeg2000|msl|image_files|text_lookup|fsm_execute|texgen_script|model_obj) echo "fuzz/dicts/$1.dict" ;;
    textparse) echo fuzz/dicts/text_lookup.dict ;;
    mesh_script) echo fuzz/dicts/mesh_script.dict ;;
    model_chunked) echo fuzz/dicts/model_chunked.dict ;;
    model_import) echo fuzz/dicts/model_obj.dict ;;
    edit_command) echo fuzz/dicts/edit_command.dict ;;
  esac
}

# The harnesses whose coverage from their seeds still grows after the first
# seconds get twice the time per harness; the others reach in about two
# seconds what they reach in four (tools/ci-times.md).
time_for() {
  case $1 in
    data_file|fsm_execute|jpeg2000|png|s3m_reader) echo $((SECONDS_EACH * 2)) ;;
    *) echo "$SECONDS_EACH" ;;
  esac
}

# The time one input may take before libFuzzer calls it a hang. A fracture
# of a boolean-made object (the edit seed cut_long_repair, BROKEN 2) takes
# about 3 s in a release build and near 30 s under the sanitizers.
timeout_for() {
  case $1 in
    edit_command) echo 90 ;;
    *) echo 25 ;;
  esac
}

# Effect texts run to several KB; the binary readers keep libFuzzer's guess.
max_len_for() {
  case $1 in
    shader_driver|shader_statements|effect_errors|msl) echo 16384 ;;
    *) echo 0 ;;
  esac
}

shopt -s nullglob
mkdir -p "$BUILD/artifacts"
rm -rf "$BUILD/failed" "$BUILD/report" && mkdir -p "$BUILD/failed" "$BUILD/report"

# One report line of a harness from its log: name, inputs run, inputs a
# second, corpus entries and bytes at the end, findings (the inputs
# libFuzzer wrote out: crashes, leaks, time-outs, slow units).
report_line() {
  local name=$1 log="$BUILD/$1.log" runs rate corpus findings
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  corpus=$(grep -ao 'corp: [0-9]*/[0-9]*[A-Za-z]*' "$log" | tail -n 1 | sed 's/^corp: //')
  findings=$(grep -ac 'Test unit written to' "$log" || true)
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "${runs:--}" "${rate:--}" "${corpus:--}" "${findings:-0}" \
    >"$BUILD/report/$name"
}

print_report() {
  local f total=0
  printf '%-22s %14s %10s %16s %9s\n' harness executions "exec/s" corpus findings
  for f in "$BUILD"/report/*; do
    IFS=$'\t' read -r name runs rate corpus findings <"$f"
    printf '%-22s %14s %10s %16s %9s\n' "$name" "$runs" "$rate" "$corpus" "$findings"
    total=$((total + findings))
  done
  echo "findings in all: $total"
  if [ "$total" != 0 ]; then grep -ah 'Test unit written to' "$BUILD"/*.log | sed 's/^.*written to /  /'; fi
}

# A harness's log stays in the build folder; a failure is named at once.
fuzz_one() {
  local h=$1 name corpus seeds dict seconds opts=()
  name=$(basename "$h")
  name=${name#fuzz_}
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  dict=$(dict_for "$name")
  [ -n "$dict" ] && [ -f "$dict" ] && opts+=("-dict=$dict")
  opts+=("-max_len=$(max_len_for "$name")")
  seconds=$(time_for "$name")
  echo "fuzzing $name for ${seconds}s"
  "$h" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout="$(timeout_for "$name")" -seed="$SEED" -print_final_stats=1 \
    -artifact_prefix="$BUILD/artifacts/$name-" "${opts[@]}" "$corpus" $seeds >"$BUILD/$name.log" 2>&1 \
    || { echo "fuzz harness $name failed"; touch "$BUILD/failed/$name"; report_line "$name"; return 1; }
  report_line "$name"
  grep -h "stat::number_of_executed_units" "$BUILD/$name.log" | sed "s/^/  $name: /" || true
}

harnesses=()
for h in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$h" ] || continue
  name=$(basename "$h")
  if [ -n "$ONLY" ] && [[ ",$ONLY," != *",${name#fuzz_},"* ]]; then continue; fi
  harnesses+=("$h")
done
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
if [ "$REPORT" = 1 ]; then print_report; fi
if [ "$failed" != 0 ]; then
  # The failures' logs go last, where a caller showing the tail sees them.
  for f in "$BUILD"/failed/*; do
    name=$(basename "$f")
    echo "=== $name ==="
    grep -v "^#[0-9]" "$BUILD/$name.log" | tail -n 40
  done
  exit 1
fi
echo "fuzz harnesses run: ${#harnesses[@]}"

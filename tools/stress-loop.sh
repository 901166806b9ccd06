#!/usr/bin/env bash
# Runs the timing-sensitive suites N times in a row on two cores while
# `stress` keeps those same cores busy, and reports each run's failures.
# A suite that passes only on an idle machine fails here.
#
#   bash tools/stress-loop.sh [BUILD_DIR] [RUNS] [CORES]
#
# BUILD_DIR defaults to build (a Release build with the tests), RUNS to 20,
# CORES to 0,1. The suites are the ones that wait on X events, sockets,
# child processes or the clock.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-20}
cores=${3:-0,1}

# ui/GuiXInput draws through GL, but keeps a process of its own (GL_SOLO in
# tests/ui/CMakeLists.txt) rather than sharing one with other GL suites.
# The net suites may share a process with others ("net/A+NetUdp+B"), so
# they are matched inside a bundle's name too.
suites='^(player/PlayerRun|ui/GuiXInput$|platform/linux/Mouse|platform/linux/Timers'
suites+='|net/builtins/(.*\+)?NetMigration(\+|$)|net/(.*\+)?(NetEndpoints|NetUdp)(\+|$))'

command -v stress >/dev/null || { echo "stress-loop: the stress tool is missing (apt-get install stress)"; exit 2; }
# shellcheck source=/dev/null
source tools/xvfb.sh
export ALSOFT_DRIVERS=null QOR_NO_SKIPS=1

taskset -c "$cores" stress --cpu 16 --quiet &
stress_pid=$!
# This trap replaces xvfb.sh's: it stops the private X server too.
trap 'kill "$stress_pid" ${QOR_XVFB_PID:-} 2>/dev/null; wait "$stress_pid" 2>/dev/null' EXIT

failed=0
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s)
  if out=$(taskset -c "$cores" ctest --test-dir "$build" -R "$suites" -j2 --no-tests=error --output-on-failure 2>&1); then
    echo "run $i: passed ($(grep -o '[0-9]*% tests passed, [0-9]* tests failed out of [0-9]*' <<<"$out" | head -1), $(($(date +%s) - start)) s)"
  else
    failed=$((failed + 1))
    echo "run $i: FAILED ($(($(date +%s) - start)) s)"
    grep -E '\*\*\*Failed|\*\*\*Timeout|Exception|Not Run' <<<"$out"
    # The whole output of a failed run, for the failing tests' own messages.
    log=$(mktemp "${TMPDIR:-/tmp}/qor-stress-run-$i-XXXXXX.log")
    printf '%s\n' "$out" >"$log"
    echo "  output: $log"
  fi
done
echo "stress-loop: $failed of $runs runs failed"
[ "$failed" -eq 0 ]

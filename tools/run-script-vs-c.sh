#!/usr/bin/env bash
# The script language's differential test against the C compiler with more
# programs than the test suite runs: the fuzz leg's longer search, on the
# sanitizer build's test binary by default.
#   tools/run-script-vs-c.sh [build-dir] [programs-per-class] [first-seed]
# The suite's own run takes 16 programs a class from seed 1; this one 100 a
# class from seed 1001 (other programs), a fixed seed so that a CI run on
# the same tree makes the same programs.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build-asan}
PROGRAMS=${2:-100}
SEED=${3:-1001}
case "$PROGRAMS$SEED" in *[!0-9]*) echo "programs and seed are whole numbers" >&2; exit 2 ;; esac

leg=${QOR_LEG:-fuzz}
start=$SECONDS
record() { if [ -n "${QOR_TIMES:-}" ]; then printf '%s test %s\n' "$leg" $((SECONDS - start)) >>"$QOR_TIMES"; fi; }
trap record EXIT
QOR_CC_DIFF_PROGRAMS=$PROGRAMS QOR_CC_DIFF_SEED=$SEED \
  "$BUILD/tests/script/runtime/tests_script_runtime" --gtest_filter='ScriptAgainstC.*'

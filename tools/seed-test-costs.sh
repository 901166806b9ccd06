#!/usr/bin/env bash
# Gives CTest the test times of an earlier run when a build folder has none:
#   tools/seed-test-costs.sh <costs-file> <build-dir>
# The costs file holds "<test name> <seconds>" a line. CTest runs the tests
# with the largest times first, which keeps the end of a parallel run short;
# tests the file does not name run after those it names. After a run, CTest
# keeps the times it measured in the same place, and those are used instead.
# To bring a costs file up to date, take the first and third fields of a
# full run's <build-dir>/Testing/Temporary/CTestCostData.txt, up to its
# "---" line.
set -euo pipefail
costs=$1
data="$2/Testing/Temporary/CTestCostData.txt"
[ -s "$data" ] && exit 0
mkdir -p "$(dirname "$data")"
{
  awk 'NF == 2 && $1 !~ /^#/ { print $1, 1, $2 }' "$costs"
  echo ---
} >"$data"

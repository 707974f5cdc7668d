#!/usr/bin/env bash
# Builds the fuzz target of the patch pass (the fuzz preset, clang) and runs
# it for a bounded time on a corpus seeded from the tests' sample files.
# Usage: fuzz/run.sh [SECONDS]   (default 60). Fails when a mismatch is found.
# Inputs may hold both files longer than the pass's 16 KiB block, so that
# blocks and the ends of files fall on every side of a block boundary.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
build=build/fuzz
rm -rf "$build/seeds" && mkdir -p "$build/seeds" "$build/corpus" "$build/crashes"
"$build/tobrevin_fuzz_seeds" "$build/seeds"

log=$build/fuzz.log
status=0
"$build/tobrevin_patch_pass_fuzzer" -max_total_time="$seconds" -max_len=40000 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 \
  "$build/corpus" "$build/seeds" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log"
  echo "fuzzing found a failure; the input is in $build/crashes/"
  exit "$status"
fi
echo "fuzz executions: ${runs:-unknown} in $seconds s, corpus $(ls "$build/corpus" | wc -l) inputs"

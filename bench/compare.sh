#!/usr/bin/env bash
# Builds the tool in Release and measures whole runs of it against its three
# performance targets: instructions per byte, instructions against xdelta3
# applying the same change, and how far peak memory grows with the file.
#
# Usage: bench/compare.sh [RUNS]
#   RUNS: runs of each pair for the memory figure (default 21), whose
#   median is taken, since the kernel's peak resident size varies by tens of
#   KiB from run to run of the very same program.
# Installs nothing; names what is missing and stops. Exits with 0 when all
# three targets are met, 1 when one is missed, 2 when something is missing.
set -euo pipefail
runs=${1:-21}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
work=$build/compare
small=1024
large=262140  # 4 * 65,535, the largest declared length

missing=()
for tool in cmake c++ valgrind callgrind_annotate xdelta3 cmp; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/bin/time ] || missing+=("/usr/bin/time")
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]}" >&2
  echo "on Debian: apt-get install cmake g++ valgrind xdelta3 time" >&2
  exit 2
fi

echo "building in $build (Release)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBREVIN_BUILD_TESTS=OFF >/dev/null
targets=(tobrevin tobrevin_make_pair)
if grep -q '^TOBREVIN_BUILD_BENCHMARKS:BOOL=ON' "$build/CMakeCache.txt"; then
  targets+=(tobrevin_benchmark)
fi
cmake --build "$build" --target "${targets[@]}" -j 4 >/dev/null
tool=$build/tobrevin

rm -rf "$work"
for n in $small $large; do
  mkdir -p "$work/$n"
  (cd "$work/$n" && "$build/tobrevin_make_pair" "$n")
done

# Runs COMMAND... (the tool, behind a measuring command) on a fresh copy of
# the pair in folder $1 and checks that the run succeeded byte for byte.
run_tool() {
  local dir=$1
  shift
  (
    cd "$dir"
    cp old.dat tobrevin.dat
    rm -f tobrevin.tmp
    if ! printf 'tobrevin.dat\n' | "$@" >console.txt 2>measure.txt; then
      echo "a run in $dir failed:" >&2
      cat console.txt measure.txt >&2
      exit 1
    fi
    cmp -s tobrevin.dat new.dat || { echo "a run in $dir gave the wrong data" >&2; exit 1; }
  )
}

# User-space instructions of a whole run, as callgrind counted them in $1.
instructions() { awk '/^summary:/ { print $2 }' "$1"; }

for n in $small $large; do
  run_tool "$work/$n" valgrind --tool=callgrind --callgrind-out-file="$work/$n/tool.callgrind" "$tool"
done
tool_small=$(instructions "$work/$small/tool.callgrind")
tool_large=$(instructions "$work/$large/tool.callgrind")

(
  cd "$work/$large"
  rm -f new.vcdiff out
  xdelta3 -e -s old.dat new.dat new.vcdiff
  valgrind --tool=callgrind --callgrind-out-file=xdelta3.callgrind \
    xdelta3 -d -s old.dat new.vcdiff out 2>xdelta3.log
  cmp -s out new.dat || { echo "xdelta3 did not rebuild the new file" >&2; exit 1; }
)
xdelta3_large=$(instructions "$work/$large/xdelta3.callgrind")

# Median peak resident size in KiB over $runs runs of the tool on pair $1.
median_peak_kib() {
  local n=$1 i
  for i in $(seq "$runs"); do
    run_tool "$work/$n" /usr/bin/time -v "$tool"
    awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$n/measure.txt"
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
peak_small=$(median_peak_kib $small)
peak_large=$(median_peak_kib $large)

status=0
awk -v ts="$tool_small" -v tl="$tool_large" -v xl="$xdelta3_large" \
    -v ps="$peak_small" -v pl="$peak_large" -v s="$small" -v l="$large" -v runs="$runs" '
function verdict(ok) { if (!ok) missed = 1; return ok ? "met" : "MISSED" }
BEGIN {
  per_byte = (tl - ts) / (l - s)
  ratio = tl / xl
  growth = pl - ps
  printf "%-44s %10s  %-14s\n", "figure", "measured", "target"
  printf "%-44s %10.2f  %-14s %s\n", "instructions per byte (callgrind)", per_byte, "at most 2", verdict(per_byte <= 2)
  printf "%-44s %10.2f  %-14s %s\n", "whole run / xdelta3 -d, largest pair", ratio, "at most 0.5", verdict(ratio <= 0.5)
  printf "%-44s %+7d KiB  %-14s %s\n", "peak RSS, largest pair - 1,024-byte pair", growth, "under 64 KiB", verdict(growth < 64)
  printf "\n"
  printf "whole runs: %d instructions on the %d-byte pair, %d on the %d-byte pair\n", ts, s, tl, l
  printf "xdelta3 -d -s old new.vcdiff out on the %d-byte pair: %d instructions\n", l, xl
  printf "peak RSS, median of %d runs: %d KiB (%d bytes), %d KiB (%d bytes)\n", runs, ps, s, pl, l
  exit missed
}' || status=1

if [ -x "$build/tobrevin_benchmark" ]; then
  echo
  "$build/tobrevin_benchmark" --benchmark_min_time=0.2 2>/dev/null | grep '^BM_'
else
  echo
  echo "the benchmark needs Google Benchmark (Debian: libbenchmark-dev); not built"
fi
exit $status

#!/usr/bin/env bash
# Builds the tool in Release and measures whole runs of it against its three
# performance targets: instructions per byte, instructions against xdelta3
# applying the same change, and how far peak memory grows with the file.
#
# Usage: bench/compare.sh [RUNS]
#   RUNS: runs of each pair for the memory figure (default 201), taking
#   turns. Their means are compared, since the peak resident size the kernel
#   reports for the very same program varies by up to 200 KiB between runs.
# Installs nothing; names what is missing and stops. Exits with 0 when all
# three targets are met, 1 when one is missed, 2 when something is missing.
set -euo pipefail
runs=${1:-201}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
work=$build/compare
small=1024
large=262140  # 4 * 65,535, the largest declared length

missing=()
for tool in cmake c++ valgrind xdelta3 cmp awk; do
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

# Peak bytes of heap and stack together in one run on pair $1, as massif
# counts them: exact and repeatable, unlike the resident size below.
peak_heap_and_stack() {
  run_tool "$work/$1" valgrind --tool=massif --stacks=yes --massif-out-file="$work/$1/massif.out" "$tool"
  awk -F= '/^mem_heap_B/ { h = $2 } /^mem_stacks_B/ { if (h + $2 > m) m = h + $2 } END { print m }' \
    "$work/$1/massif.out"
}
heap_small=$(peak_heap_and_stack $small)
heap_large=$(peak_heap_and_stack $large)

# Peak resident size in KiB of one run of the tool on pair $1.
peak_kib() {
  run_tool "$work/$1" /usr/bin/time -v "$tool"
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$1/measure.txt"
}
# The two pairs take turns, so that a drift of the machine's state during the
# runs falls on both alike.
for i in $(seq "$runs"); do
  rss_small=$(peak_kib $small)
  rss_large=$(peak_kib $large)
  echo "$rss_small $rss_large"
done >"$work/peaks.txt"

status=0
awk -v ts="$tool_small" -v tl="$tool_large" -v xl="$xdelta3_large" \
    -v hs="$heap_small" -v hl="$heap_large" -v s="$small" -v l="$large" '
function verdict(ok) { if (!ok) missed = 1; return ok ? "met" : "MISSED" }
{
  rs += $1; rl += $2
  if (NR == 1 || $1 < los) los = $1; if (NR == 1 || $1 > his) his = $1
  if (NR == 1 || $2 < lol) lol = $2; if (NR == 1 || $2 > hil) hil = $2
}
END {
  per_byte = (tl - ts) / (l - s)
  ratio = tl / xl
  growth = (rl - rs) / NR
  growth = growth < 0 ? -int(-growth + 0.5) : int(growth + 0.5)
  printf "%-44s %10s  %-14s\n", "figure", "measured", "target"
  printf "%-44s %10.2f  %-14s %s\n", "instructions per byte (callgrind)", per_byte, "at most 2",
         verdict(per_byte <= 2)
  printf "%-44s %10.2f  %-14s %s\n", "whole run / xdelta3 -d, largest pair", ratio, "at most 0.5",
         verdict(ratio <= 0.5)
  printf "%-44s %+6d KiB  %-14s %s\n", "peak RSS, largest pair - 1,024-byte pair", growth,
         "under 64 KiB", verdict(growth < 64)
  printf "\n"
  printf "whole runs: %d instructions on the %d-byte pair, %d on the %d-byte pair\n", ts, s, tl, l
  printf "xdelta3 -d -s old new.vcdiff out on the %d-byte pair: %d instructions\n", l, xl
  printf "peak RSS (/usr/bin/time -v), mean of %d runs each: %.0f KiB (%d-%d) on the %d-byte pair,\n",
         NR, rs / NR, los, his, s
  printf "  %.0f KiB (%d-%d) on the %d-byte pair\n", rl / NR, lol, hil, l
  printf "peak heap and stack (massif): %d bytes on the %d-byte pair, %d on the %d-byte pair\n",
         hs, s, hl, l
  exit missed
}' "$work/peaks.txt" || status=1

echo
if [ -x "$build/tobrevin_benchmark" ]; then
  "$build/tobrevin_benchmark" --benchmark_min_time=0.2 2>/dev/null | grep '^BM_'
else
  echo "no benchmark: it needs Google Benchmark (Debian: libbenchmark-dev)"
fi
exit $status

#!/usr/bin/env bash
# Measures what the publisher's record costs the update natively: whole
# runs of the tool, counted by callgrind, on the largest pair (262,140
# bytes), with a conversion file that ends in a record and with the same
# masks alone. The pass takes the body check of every new file as its
# bytes go by, record or not (it finds the record only at the end of the
# conversion file), so the two differ by the reading of the record and its
# judgement; give an earlier build of the tool to see what the body check
# itself costs.
#
# Usage: bench/record.sh [EARLIER_TOBREVIN]
#   EARLIER_TOBREVIN: a tobrevin built from an earlier commit in Release,
#   such as one made by
#     git archive fedece5 | tar -x -C /tmp/before &&
#     cmake -S /tmp/before -B /tmp/before/build -DCMAKE_BUILD_TYPE=Release \
#       -DTOBREVIN_BUILD_TESTS=OFF && cmake --build /tmp/before/build --target tobrevin
#   which is run on the masks alone.
# Builds in build/bench/ (Release), installs nothing, names what is missing.
# Exits with 0 when the run with a record costs at most 1.10 times the run
# without one, 1 when it costs more, 2 when something is missing or a run
# failed.
set -euo pipefail
earlier=${1:-}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
work=$build/record
large=262140

missing=()
for tool in cmake c++ valgrind cmp awk; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]}" >&2
  echo "on Debian: apt-get install cmake g++ valgrind" >&2
  exit 2
fi

echo "building in $build (Release)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBREVIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tobrevin tobrevin_make_pair -j 4 >/dev/null

rm -rf "$work"
mkdir -p "$work/record" "$work/masks"
(cd "$work/record" && "$build/tobrevin_make_pair" $large record)
(cd "$work/masks" && "$build/tobrevin_make_pair" $large)

# Instructions of one whole run of TOOL in folder DIR, on a fresh copy of
# the old file; the run must give the new file byte for byte.
instructions() {
  local dir=$1 tool=$2
  (
    cd "$dir"
    cp old.dat tobrevin.dat
    rm -f tobrevin.tmp
    if ! printf 'tobrevin.dat\n' | valgrind --tool=callgrind --callgrind-out-file=run.callgrind \
        "$tool" >console.txt 2>valgrind.txt; then
      echo "a run in $dir failed:" >&2
      cat console.txt valgrind.txt >&2
      exit 2
    fi
    cmp -s tobrevin.dat new.dat || { echo "a run in $dir gave the wrong data" >&2; exit 2; }
    awk '/^summary:/ { print $2 }' run.callgrind
  )
}

with=$(instructions "$work/record" "$build/tobrevin")
without=$(instructions "$work/masks" "$build/tobrevin")
echo "tobrevin.cnv of $((large + 220)) bytes, the masks and the record: $with instructions"
echo "tobrevin.cnv of $large bytes, the masks alone:                 $without instructions"
if [ -n "$earlier" ]; then
  before=$(instructions "$work/masks" "$earlier")
  echo "$earlier, the masks alone: $before instructions"
  awk -v w="$with" -v b="$before" 'BEGIN { printf "with a record / the earlier build: %.3f\n", w / b }'
fi
awk -v w="$with" -v o="$without" 'BEGIN {
  ratio = w / o
  printf "with a record / without one: %.3f (target: at most 1.10)\n", ratio
  exit ratio <= 1.10 ? 0 : 1
}'

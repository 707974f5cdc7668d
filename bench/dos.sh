#!/usr/bin/env bash
# Measures TOBREVIN.COM in DOSBox on the largest pair (262,140 bytes): the
# emulated instructions per byte of the new file, the time of one update at
# a 386-class speed, and the program's size.
#
# DOSBox's own commands (COPY, DEL) run as native code and cost no
# emulated time. With core=normal and cycles=fixed N, DOSBox runs N
# instructions per millisecond: the time of RUNS updates, less that of the
# same batch without them, times N, is the emulated instructions. DOSBox
# 0.74 also charges emulated time for the bytes that INT 21h reads and
# writes move (as much as the rest of a millisecond allows), which this
# measure therefore includes.
#
# Usage: bench/dos.sh [RUNS] [CYCLES]
#   RUNS: updates in the timed batch (default 20).
#   CYCLES: instructions per millisecond for the count (default 50000;
#   low enough that this machine keeps up, which a second CYCLES confirms).
# Installs nothing; names what is missing and stops. Exits with 0 when the
# goal of at most 4 instructions per byte is met, 1 when it is missed, 2
# when something is missing or a run failed.
set -euo pipefail
runs=${1:-20}
cycles=${2:-50000}
slow_cycles=20000  # a 386-class setting
root=$(cd "$(dirname "$0")/.." && pwd)
dos_build=$root/build/dos-bench
host_build=$root/build/release
work=$dos_build/bench
large=262140

missing=()
for tool in cmake c++ dosbox cmp awk; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]}" >&2
  echo "on Debian: apt-get install cmake g++ dosbox" >&2
  exit 2
fi

echo "building TOBREVIN.COM in $dos_build, and the pair's maker in $host_build"
cmake -S "$root" -B "$dos_build" -DTOBREVIN_DOS=ON -DTOBREVIN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dos_build" --target tobrevin_dos >/dev/null
cmake -S "$root" -B "$host_build" -DCMAKE_BUILD_TYPE=Release -DTOBREVIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$host_build" --target tobrevin_make_pair -j 4 >/dev/null

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$host_build/tobrevin_make_pair" $large
cp "$dos_build/TOBREVIN.COM" .
printf 'tobrevin.dat\r\n' >NAME.TXT

# Writes batch $1 with $2 rounds of a fresh copy of the old file and, when
# $3 is "update", an update of it.
write_batch() {
  local i
  {
    printf '@echo off\r\n'
    for ((i = 0; i < $2; i++)); do
      printf 'del tobrevin.dat\r\ncopy old.dat tobrevin.dat > nul\r\n'
      if [ "$3" = update ]; then printf 'TOBREVIN < NAME.TXT > OUT.TXT\r\n'; fi
    done
  } >"$1"
}

# Runs batch $1 in a fresh DOSBox at cycles=fixed $2 and prints the
# seconds it took, start-up included.
time_batch() {
  cat >dosbox.conf <<CONF
[sdl]
fullscreen=false
[dosbox]
memsize=4
[cpu]
core=normal
cycles=fixed $2
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[autoexec]
mount c "$work"
c:
call $1
exit
CONF
  local start end
  start=$(date +%s.%N)
  SDL_VIDEODRIVER=dummy timeout 600 dosbox -conf dosbox.conf -noconsole >dosbox.log 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# Checks that the last update of a batch succeeded byte for byte.
check_update() {
  if ! grep -q '^Done!' OUT.TXT || ! cmp -s TOBREVIN.DAT new.dat; then
    echo "an update in DOSBox failed:" >&2
    cat OUT.TXT >&2 || true
    exit 2
  fi
  rm -f OUT.TXT
}

# Emulated milliseconds of $2 updates at cycles=fixed $1: the batch's time
# less that of the same batch without the updates.
update_milliseconds() {
  write_batch UPDATE.BAT "$2" update
  write_batch EMPTY.BAT "$2" none
  local with without
  with=$(time_batch UPDATE.BAT "$1")
  check_update
  without=$(time_batch EMPTY.BAT "$1")
  awk -v a="$with" -v b="$without" 'BEGIN { printf "%.1f\n", (a - b) * 1000 }'
}

ms=$(update_milliseconds "$cycles" "$runs")
per_byte=$(awk -v ms="$ms" -v n="$cycles" -v runs="$runs" -v bytes=$large \
  'BEGIN { printf "%.2f", ms * n / (runs * bytes) }')
slow_ms=$(update_milliseconds $slow_cycles 3)
one_update=$(awk -v ms="$slow_ms" 'BEGIN { printf "%.2f", ms / 3 / 1000 }')
size=$(stat -c %s TOBREVIN.COM)

echo "TOBREVIN.COM: $size bytes"
echo "emulated instructions per byte of the new file: $per_byte" \
  "($runs updates of $large bytes in $ms ms at cycles=fixed $cycles)"
echo "one update of $large bytes at cycles=fixed $slow_cycles: $one_update s"
awk -v x="$per_byte" 'BEGIN { exit !(x <= 4) }' || { echo "goal missed: at most 4"; exit 1; }
echo "goal met: at most 4 instructions per byte"

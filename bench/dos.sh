#!/usr/bin/env bash
# Measures TOBREVIN.COM in DOSBox on the largest pair (262,140 bytes), by
# DOSBox's emulated clock, against FLOOR.COM, the least program that makes
# the same file calls (bench/dos_floor.cpp), at cycles=fixed 3000 (DOSBox's
# own speed for real-mode programs) and 20000 (a fast 386).
#
# One DOSBox session per setting runs RUNS rounds of: a fresh copy of the
# old file, an update by TOBREVIN.COM, a fresh copy, an update by
# FLOOR.COM. TIMER.COM (bench/dos_timer.cpp) reads the clock before and
# after each run: the BIOS tick count and the timer chip's channel 0, set
# to mode 2, which give the time to the microsecond. Two readings with no
# run between them give the timer's own cost, which is taken off. DOSBox's
# own commands (COPY, DEL) and the loading of a program run as host code
# and cost no emulated time; a program's instructions do (N of them each
# millisecond at cycles=fixed N), and so do its INT 21h reads and writes:
# after each one, DOSBox charges 4 cycles per byte moved, but never more
# than the rest of the current slice, so that a read or write of a 16 KiB
# block ends the slice whatever N is.
#
# A run's time is therefore about A + I / N: A for the slices that its
# reads and writes end, the same at every N, and I instructions. The two
# settings give I = (T3000 - T20000) / (1/3000 - 1/20000), printed per byte
# of the new file; what a slice's end costs varies by a fraction of a
# millisecond per call, so this is good to about 0.2 instructions a byte.
#
# Usage: bench/dos.sh [RUNS [PROGRAM]]
#   RUNS: rounds in each session (default 20); the mean is printed, with the
#   lowest and the highest.
#   PROGRAM: a TOBREVIN.COM to measure instead of the one built here, such
#   as one built from an earlier commit.
# Installs nothing; names what is missing and stops. Exits with 0 when the
# goal is met (TOBREVIN.COM at most 1.05 times FLOOR.COM at both settings,
# and under 16 KiB), 1 when it is missed, 2 when something is missing or a
# run failed.
set -euo pipefail
runs=${1:-20}
program=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
host_build=$root/build/bench
work=$host_build/dos-runs
large=262140
settings=(3000 20000)

missing=()
for tool in cmake c++ dosbox cmp awk; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]}" >&2
  echo "on Debian: apt-get install cmake g++ dosbox" >&2
  exit 2
fi

echo "building TOBREVIN.COM, FLOOR.COM, TIMER.COM and the pair's maker in $host_build"
cmake -S "$root" -B "$host_build" -DCMAKE_BUILD_TYPE=Release -DTOBREVIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$host_build" --target tobrevin_dos tobrevin_dos_bench tobrevin_make_pair -j 4 >/dev/null

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$host_build/tobrevin_make_pair" $large record
cp "${program:-$host_build/TOBREVIN.COM}" TOBREVIN.COM
cp "$host_build/bench/FLOOR.COM" "$host_build/bench/TIMER.COM" .
printf 'tobrevin.dat\r\n' >NAME.TXT

# The session's batch: the timer set to mode 2, then each round, every
# reading appended to TIMES.TXT in the order the script below reads them.
{
  printf '@echo off\r\nTIMER /M > nul\r\n'
  for ((i = 0; i < runs; i++)); do
    printf 'TIMER >> TIMES.TXT\r\nTIMER >> TIMES.TXT\r\n'
    printf 'del tobrevin.dat\r\ncopy old.dat tobrevin.dat > nul\r\n'
    printf 'TIMER >> TIMES.TXT\r\nTOBREVIN < NAME.TXT > TOOL.TXT\r\nTIMER >> TIMES.TXT\r\n'
    printf 'copy tobrevin.dat TOOL.DAT > nul\r\n'
    printf 'del tobrevin.dat\r\ncopy old.dat tobrevin.dat > nul\r\n'
    printf 'TIMER >> TIMES.TXT\r\nFLOOR > FLOOR.TXT\r\nTIMER >> TIMES.TXT\r\n'
    printf 'copy tobrevin.dat FLOOR.DAT > nul\r\n'
  done
} >RUN.BAT

# Runs the batch in a fresh DOSBox at cycles=fixed $1 and leaves the
# readings in TIMES.TXT.
run_session() {
  rm -f TIMES.TXT TOOL.TXT FLOOR.TXT TOOL.DAT FLOOR.DAT
  cat >dosbox.conf <<CONF
[sdl]
fullscreen=false
[dosbox]
memsize=4
[cpu]
core=normal
cycles=fixed $1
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
call RUN.BAT
exit
CONF
  SDL_VIDEODRIVER=dummy timeout 600 dosbox -conf dosbox.conf -noconsole >dosbox.log 2>&1
  for who in TOOL FLOOR; do
    if ! grep -q "^Done!" $who.TXT 2>/dev/null || ! cmp -s $who.DAT new.dat; then
      echo "an update by $who in DOSBox failed:" >&2
      cat $who.TXT >&2 || true
      exit 2
    fi
  done
  if [ "$(grep -c . TIMES.TXT)" -ne $((6 * runs)) ]; then
    echo "the timer did not give every reading" >&2
    exit 2
  fi
}

# From TIMES.TXT, the mean, lowest and highest milliseconds of the runs of
# TOBREVIN.COM, then of FLOOR.COM, each less the mean of the empty
# intervals. A reading is ticks (65,536 counts each) and the count, which
# falls; a tick count that passed midnight has 0x1800B0 added.
times_of_session() {
  awk '
  function at(i) { return ticks[i] * 65536 + (65536 - count[i]) % 65536 }
  function ms(a, b, d) {
    d = at(b) - at(a)
    if (d < 0) d += 1573040 * 65536
    return d / 1193.182
  }
  { ticks[NR - 1] = $1; count[NR - 1] = $2 }
  END {
    n = NR / 6
    for (r = 0; r < n; r++) {
      b = 6 * r
      empty += ms(b, b + 1)
      tool[r] = ms(b + 2, b + 3)
      floor_[r] = ms(b + 4, b + 5)
    }
    empty /= n
    line(tool, n, empty)
    line(floor_, n, empty)
  }
  function line(t, n, empty,   r, sum, lo, hi, v) {
    for (r = 0; r < n; r++) {
      v = t[r] - empty
      sum += v
      if (r == 0 || v < lo) lo = v
      if (r == 0 || v > hi) hi = v
    }
    printf "%.1f %.1f %.1f\n", sum / n, lo, hi
  }' TIMES.TXT
}

declare -A tool floor tool_range floor_range
for cycles in "${settings[@]}"; do
  run_session "$cycles"
  { read -r t tl th; read -r f fl fh; } < <(times_of_session)
  tool[$cycles]=$t
  floor[$cycles]=$f
  tool_range[$cycles]="$tl-$th"
  floor_range[$cycles]="$fl-$fh"
done
size=$(stat -c %s TOBREVIN.COM)

status=0
printf '%-36s %12s %12s %8s\n' "one update of $large bytes" "TOBREVIN.COM" "FLOOR.COM" "ratio"
for cycles in "${settings[@]}"; do
  ratio=$(awk -v a="${tool[$cycles]}" -v b="${floor[$cycles]}" 'BEGIN { printf "%.3f", a / b }')
  verdict=met
  awk -v r="$ratio" 'BEGIN { exit !(r <= 1.05) }' || { verdict=MISSED; status=1; }
  printf '%-36s %9s ms %9s ms %8s  at most 1.05: %s\n' "at cycles=fixed $cycles" \
    "${tool[$cycles]}" "${floor[$cycles]}" "$ratio" "$verdict"
done
per_byte() {
  awk -v a="$1" -v b="$2" -v n=$large 'BEGIN { printf "%.2f", (a - b) / (1 / 3000 - 1 / 20000) / n }'
}
echo "emulated instructions per byte of the new file: TOBREVIN.COM" \
  "$(per_byte "${tool[3000]}" "${tool[20000]}"), FLOOR.COM $(per_byte "${floor[3000]}" "${floor[20000]}")"
# A = T20000 - I / 20000; FLOOR.COM makes three reads and writes a block,
# and one read of the publisher's record after the masks.
slices() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - (a - b) / (1 / 3000 - 1 / 20000) / 20000 }'
}
calls=$((3 * ((large + 16383) / 16384) + 1))
floor_slices=$(slices "${floor[3000]}" "${floor[20000]}")
echo "time the ends of slices cost: TOBREVIN.COM $(slices "${tool[3000]}" "${tool[20000]}") ms," \
  "FLOOR.COM $floor_slices ms, for $calls reads and writes of up to 16 KiB:" \
  "$(awk -v a="$floor_slices" -v n=$calls 'BEGIN { printf "%.2f", a / n }') ms each"
size_verdict=met
[ "$size" -lt 16384 ] || { size_verdict=MISSED; status=1; }
echo "TOBREVIN.COM: $size bytes, under 16 KiB: $size_verdict"
echo "$runs runs at each setting; lowest-highest ms:" \
  "TOBREVIN.COM ${tool_range[3000]} and ${tool_range[20000]}," \
  "FLOOR.COM ${floor_range[3000]} and ${floor_range[20000]}"
exit $status

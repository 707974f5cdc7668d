#!/usr/bin/env bash
# Checks the Windows zip: it holds one folder named as the zip,
# tobrevin-<version>-windows/, with every program's .exe and README.txt and
# nothing else; no .exe is larger than 256 KiB; README.txt is the Windows player's text, whole, with CR LF
# line ends and nothing of another system or of the build
# (check_player_text.sh); and the unpacked programs run under Wine with
# nothing beside them, the update on a sample pair.
# Usage: check_zip.sh ZIP SCRATCH_DIR MAKE_PAIR PROGRAMS (a CMake list)
# Wine's settings (WINEPREFIX and so on) come from the environment. Without
# Wine the programs are not run, and the script exits 77 (skipped) once the
# rest has passed.
set -euo pipefail
zip=$1 scratch=$2 make_pair=$3
IFS=';' read -r -a programs <<<"$4"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ ! -f "$zip" ]; then
  echo "$zip is missing; make it first with: cmake --workflow --preset windows, then windows-test" >&2
  exit 1
fi
rm -rf "$scratch"
mkdir -p "$scratch/unpacked" "$scratch/run"

# Exactly these files, in the one folder at the top of the zip.
folder=$(basename "$zip" .zip)
expected=(README.txt)
for program in "${programs[@]}"; do expected+=("$program.exe"); done
printf "$folder/%s\n" "${expected[@]}" | sort >"$scratch/expected"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
(cd "$scratch/unpacked" && find . -type f | sed 's|^\./||' | sort) >"$scratch/found"
if ! diff -u "$scratch/expected" "$scratch/found"; then
  fail "the zip holds other files than expected (- expected, + found)"
fi

# Each program at most 256 KiB: a statically linked .exe that carries no
# more than the calls it makes (no std::filesystem, which alone weighs a
# megabyte).
limit=262144
for program in "${programs[@]}"; do
  exe=$scratch/unpacked/$folder/$program.exe
  [ -f "$exe" ] || continue
  size=$(stat -c %s "$exe")
  [ "$size" -le "$limit" ] || fail "$program.exe is $size bytes, more than 256 KiB ($limit bytes)"
done

# README.txt: the Windows player's text, whole and of Windows alone.
unpacked=$scratch/unpacked/$folder
readme=$unpacked/README.txt
if [ -f "$readme" ]; then
  bash "$(dirname "$0")/check_player_text.sh" windows-zip "$readme" || fail "README.txt is not the Windows player's text"
fi

if ! command -v wine >/dev/null; then
  if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "wine is not installed (Debian: apt-get install wine wine64): the unpacked programs were not run; skipped"
  exit 77
fi

# The unpacked programs, alone in their folder: the update converts a
# sample pair, the companions answer --help.
(cd "$scratch/run" && "$make_pair" 1024)
tool=$unpacked/tobrevin.exe
transcript=$(cd "$scratch/run" && printf 'old.dat\n' | wine "$tool") && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the unpacked tobrevin.exe exited $status"
[ "$(printf '%s\n' "$transcript" | tail -n 1)" = $'Done!\r' ] ||
  fail "the unpacked tobrevin.exe ended with '$(printf '%s\n' "$transcript" | tail -n 1)'"
cmp "$scratch/run/old.dat" "$scratch/run/new.dat" ||
  fail "the data file updated by the unpacked tobrevin.exe differs from the new release"
for program in "${programs[@]}"; do
  [ "$program" = tobrevin ] && continue
  wine "$unpacked/$program.exe" --help </dev/null >/dev/null 2>&1 ||
    fail "the unpacked $program.exe --help did not exit 0"
done

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "zip checks passed: ${expected[*]}"

#!/usr/bin/env bash
# The size of each program a player is handed: every .exe of the Windows
# zip, from a build of the windows preset, and the kit's static Linux
# tobrevin, from a host build (its templates). Prints a table row for
# each, in bytes and KiB, against the Windows zip's limit of 256 KiB
# (packaging/check_zip.sh holds each .exe to it).
# Usage: bench/program_sizes.sh [WINDOWS_BUILD [HOST_BUILD]]
#   (defaults build/windows and build/default; build them first with
#   cmake --workflow --preset windows and --preset default)
set -euo pipefail
windows=${1:-build/windows}
host=${2:-build/default}
programs=(tobrevin tobrevin-check tobrevin-mkcnv tobrevin-revert)
for program in "${programs[@]}"; do
  [ -f "$windows/$program.exe" ] || { echo "$windows/$program.exe is missing: build the windows preset first" >&2; exit 1; }
done
[ -f "$host/templates/linux/tobrevin" ] || { echo "$host/templates/linux/tobrevin is missing: build a host preset first" >&2; exit 1; }

row() {
  local name=$1 size=$2
  printf '| %s | %s | %s |\n' "$name" "$size" "$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1024 }')"
}

echo "| program | bytes | KiB |"
echo "|---|---:|---:|"
for program in "${programs[@]}"; do
  row "$program.exe" "$(stat -c %s "$windows/$program.exe")"
done
row "the kit's static tobrevin (Linux)" "$(stat -c %s "$host/templates/linux/tobrevin")"

#!/usr/bin/env bash
# The kit's archives beside what `zip -9 -X` and `gzip -9 -n` make of the
# same entries, on a realistic pair: two 262,140-byte data files that differ
# in 300 bytes. Runs the tobrevin-kit of BUILD with BUILD's templates (a
# package or release build holds the real programs), and compares the
# release's two zips and its Linux tarball in BUILD, when they are there,
# the same way. Prints a
# table row for each archive: its size, the size of zip's or gzip's best, and
# their ratio. TOBREVIN_MAKE_PAIR names another tobrevin_make_pair, for a
# BUILD of a commit whose own cannot make the pair.
# Usage: bench/kit_sizes.sh [BUILD]   (BUILD defaults to build/package)
set -euo pipefail
build=$(cd "${1:-build/package}" && pwd)
for tool in zip unzip zipinfo gzip; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (Debian: apt-get install zip unzip gzip)" >&2; exit 1; }
done
make_pair=$(realpath "${TOBREVIN_MAKE_PAIR:-$build/tobrevin_make_pair}")
for file in tobrevin-kit templates/tobrevin.html templates/windows/tobrevin.exe \
            templates/dos/TOBREVIN.COM templates/linux/tobrevin; do
  [ -e "$build/$file" ] || { echo "$build/$file is missing: build the package preset first" >&2; exit 1; }
done
work=$(mktemp -d /tmp/tobrevin-kit-sizes.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$make_pair" 262140 300
env -u SOURCE_DATE_EPOCH "$build/tobrevin-kit" --templates "$build/templates" old.dat new.dat kit >/dev/null

# The size of zip -9 -X over ZIP's entries, unpacked, in ZIP's order.
best_zip() {
  local zip=$1 folder
  folder=$(mktemp -d "$work/unpacked.XXXXXX")
  (cd "$folder" && unzip -q "$zip" && zipinfo -1 "$zip" | tr '\n' '\0' | xargs -0 zip -q -9 -X "$folder.zip")
  stat -c %s "$folder.zip"
}

row() {
  local name=$1 size=$2 best=$3
  printf '| %s | %s | %s | %s |\n' "$name" "$size" "$best" "$(awk -v a="$size" -v b="$best" 'BEGIN { printf "%.3f", a / b }')"
}

echo "| archive | bytes | zip -9 -X or gzip -9 -n of the same entries | ratio |"
echo "|---|---:|---:|---:|"
for zip in kit/*-windows.zip kit/*-dos.zip; do
  row "kit's $(basename "$zip")" "$(stat -c %s "$zip")" "$(best_zip "$work/$zip")"
done
tarball=$(ls kit/*-linux.tar.gz)
row "kit's $(basename "$tarball")" "$(stat -c %s "$tarball")" "$(gzip -dc "$tarball" | gzip -9 -n | wc -c)"
for zip in "$build"/tobrevin-*-windows.zip "$build"/tobrevin-*-dos.zip; do
  [ -e "$zip" ] || continue
  row "release's $(basename "$zip")" "$(stat -c %s "$zip")" "$(best_zip "$zip")"
done
for tarball in "$build"/tobrevin-*-Linux.tar.gz; do
  [ -e "$tarball" ] || continue
  row "release's $(basename "$tarball")" "$(stat -c %s "$tarball")" "$(gzip -dc "$tarball" | gzip -9 -n | wc -c)"
done

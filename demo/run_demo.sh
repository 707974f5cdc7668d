#!/usr/bin/env bash
# Updates a generated sample in a scratch folder and shows what the user
# sees and what changed on disk.
# Usage: run_demo.sh TOOL MAKE_SAMPLE FOLDER
set -euo pipefail
tool=$1 make_sample=$2 folder=$3
# The companion programs are built beside the tool.
mkcnv=$(dirname "$tool")/tobrevin-mkcnv
check=$(dirname "$tool")/tobrevin-check

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
"$make_sample" .
echo
echo "== The conversion file, made from the pair"
echo "  \$ tobrevin-mkcnv tobrevin.dat expected.dat"
"$mkcnv" tobrevin.dat expected.dat | sed -e 's/^/  /'
echo
echo "== Is tobrevin.dat the file the update wants?"
echo "  \$ tobrevin-check tobrevin.dat"
"$check" tobrevin.dat | sed -e 's/^/  /'

show_files() {
  for f in tobrevin.*; do
    printf '  %-14s %7d bytes  sha256 %.16s' "$f" "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)"
    [ "$f" = tobrevin.cnv ] || printf '  release byte %d' "$(od -An -tu1 -j3 -N1 "$f" | tr -d ' ')"
    echo
  done
}

echo
echo "== Files before, in $folder"
show_files
echo
echo "== The tool's console, with tobrevin.dat typed at the prompt"
set +e
# The typed line is shown where a terminal would echo it.
printf 'tobrevin.dat\n' | "$tool" | sed -e 's/^/  | /' -e '/Type the name/a\  | tobrevin.dat'
status=${PIPESTATUS[1]}
set -e
echo "== Exit status: $status"
echo
echo "== Files after"
show_files
echo
echo "== Did it work?"
echo "  \$ tobrevin-check tobrevin.dat"
"$check" tobrevin.dat | sed -e 's/^/  /'
echo
if [ "$status" -eq 0 ] && cmp -s tobrevin.dat expected.dat && [ ! -e tobrevin.tmp ]; then
  echo "tobrevin.dat now holds exactly the release-26 data."
else
  echo "The update did not give the expected release-26 data." >&2
  exit 1
fi

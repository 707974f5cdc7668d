#!/usr/bin/env bash
# A player's check of a download, as the Linux player's text gives it: the
# command on the text's "$ sha256sum -c" line, run in a folder that holds
# only SHA256SUMS and that one download, must pass and say the download is
# OK; and with one byte of the download changed, it must fail and say so.
# Usage: check_download.sh LINUX_TEXT SHA256SUMS SCRATCH DOWNLOAD...
# Prints each fault and exits 1 when there is one.
set -uo pipefail
text=$1 sums=$2 scratch=$3
shift 3
export LC_ALL=C

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The command as the text shows it, in a code block: "    $ COMMAND".
mapfile -t commands < <(sed -n 's/^    \$ \(sha256sum -c .*\)$/\1/p' "$text")
if [ ${#commands[@]} -ne 1 ]; then
  echo "FAIL: $text gives ${#commands[@]} sha256sum commands, not one: ${commands[*]}"
  exit 1
fi
command=${commands[0]}

for download in "$@"; do
  name=$(basename "$download")
  folder=$scratch/$name
  rm -rf "$folder" && mkdir -p "$folder" || exit 1
  cp "$sums" "$folder/SHA256SUMS" && cp "$download" "$folder/$name" || exit 1
  said=$(cd "$folder" && bash -c "$command" 2>&1) && status=0 || status=$?
  [ "$status" -eq 0 ] || fail "$name: '$command' beside SHA256SUMS alone exited $status: $said"
  [ "$said" = "$name: OK" ] || fail "$name: '$command' said '$said', not '$name: OK'"

  # The last byte changed: the same command must refuse it.
  size=$(stat -c %s "$folder/$name")
  last=$(od -An -tu1 -j $((size - 1)) -N1 "$folder/$name" | tr -d ' ')
  printf "\\$(printf '%03o' $(((last + 1) % 256)))" |
    dd of="$folder/$name" bs=1 seek=$((size - 1)) conv=notrunc status=none
  said=$(cd "$folder" && bash -c "$command" 2>&1) && status=0 || status=$?
  [ "$status" -ne 0 ] || fail "$name: '$command' passed a download with a byte changed"
  grep -qxF "$name: FAILED" <<<"$said" || fail "$name: with a byte changed, '$command' said '$said'"
  rm -rf "$folder"
done

if [ $failures -gt 0 ]; then
  echo "$failures check(s) of the downloads failed"
  exit 1
fi
echo "'$command' passed each of $# downloads beside SHA256SUMS alone, and refused each with a byte changed"

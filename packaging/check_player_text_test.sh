#!/usr/bin/env bash
# The checker of the players' texts, check_player_text.sh, on texts whose
# verdict is known: each of the five texts as player_text.awk makes it from
# the guide must pass, and each of them made wrong in one way must fail,
# with the reason for that way: a word or a string of another system, a
# byte spoken of by number, the check of a download left out, and in the
# Windows zip's text the last paragraph (the companions' --force rule and
# their exit codes) left out.
# Usage: check_player_text_test.sh GUIDE SCRATCH
set -uo pipefail
guide=$1 scratch=$2
here=$(dirname "$0")
export LC_ALL=C
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The text TEXT made from the guide, into SCRATCH/TEXT.
make_text() {
  awk -v text="$1" -v version=1.2.0 -v output="$scratch/$1" -f "$here/player_text.awk" "$guide"
}

# TEXT with the paragraph WORDS added at its end, in its line ends, into FILE.
with_paragraph() {
  local text=$1 words=$2 file=$3 end=$'\r\n'
  [ "${text%%-*}" = linux ] && end=$'\n'
  { cat "$scratch/$text"; printf '%s%s%s' "$end" "$words" "$end"; } >"$file"
}

# TEXT without its lines that hold PHRASE, into FILE.
without_lines() {
  grep -vF -- "$2" "$scratch/$1" >"$3"
}

# The checker must refuse FILE as TEXT, and say REASON.
refused() {
  local what=$1 text=$2 file=$3 reason=$4 said
  said=$(bash "$here/check_player_text.sh" "$text" "$file" 2>&1)
  local status=$?
  [ "$status" -eq 1 ] || fail "$what ($text): the checker exited $status, not 1"
  grep -qF -- "$reason" <<<"$said" || fail "$what ($text): the checker did not say '$reason'; it said: $said"
}

texts=(windows-zip windows-kit dos-zip dos-kit linux-kit)
for text in "${texts[@]}"; do
  make_text "$text" || { fail "$text: player_text.awk made no text"; continue; }
  bash "$here/check_player_text.sh" "$text" "$scratch/$text" >/dev/null ||
    fail "$text: the text the guide gives does not pass: $(bash "$here/check_player_text.sh" "$text" "$scratch/$text")"
done

foreign='it names what belongs to another system'
# A word or a string of Linux, in every text of Windows and DOS; of
# Windows and DOS, in the Linux one.
for text in windows-zip windows-kit dos-zip dos-kit; do
  for words in 'Run it as root.' 'A FIFO is refused at once.' 'The signal ends it.' \
               'Open a terminal.' 'It runs under Wine too.' 'Bind mounts are refused.'; do
    with_paragraph "$text" "$words" "$scratch/bad"
    refused "'$words'" "$text" "$scratch/bad" "$foreign"
  done
  with_paragraph "$text" 'The name may be /dev/null.' "$scratch/bad"
  refused "'/dev/'" "$text" "$scratch/bad" "it holds '/dev/', which belongs to another system"
done
for words in 'Double-click it in Windows.' 'Test ERRORLEVEL afterwards.' 'Run it in DOSBox.'; do
  with_paragraph linux-kit "$words" "$scratch/bad"
  refused "'$words'" linux-kit "$scratch/bad" "$foreign"
done
# Windows in a DOS text, and DOS in a Windows one.
with_paragraph dos-zip 'Or double-click it in Explorer.' "$scratch/bad"
refused "Explorer" dos-zip "$scratch/bad" "$foreign"
with_paragraph windows-zip 'Or mount the folder in DOSBox.' "$scratch/bad"
refused "DOSBox" windows-zip "$scratch/bad" "$foreign"

# Bytes by number, in any text.
for text in "${texts[@]}"; do
  with_paragraph "$text" 'Bytes 10, 13 and 26 in your data pass through unchanged.' "$scratch/bad"
  refused "bytes by number" "$text" "$scratch/bad" "it speaks of bytes by number"
done

# The check of a download, each system's own, left out.
without_lines linux-kit 'sha256sum -c --ignore-missing SHA256SUMS' "$scratch/bad"
refused "no sha256sum" linux-kit "$scratch/bad" "it does not say '\$ sha256sum -c --ignore-missing SHA256SUMS'"
for text in windows-zip windows-kit; do
  without_lines "$text" 'certutil -hashfile' "$scratch/bad"
  refused "no certutil" "$text" "$scratch/bad" "it does not say '> certutil -hashfile tobrevin-'"
  without_lines "$text" 'SmartScreen' "$scratch/bad"
  refused "no SmartScreen" "$text" "$scratch/bad" "it does not say 'SmartScreen'"
done
for text in dos-zip dos-kit; do
  without_lines "$text" 'on the computer that runs DOSBox' "$scratch/bad"
  refused "no check on the computer" "$text" "$scratch/bad" \
    "it does not say 'Check the zip on the computer that runs DOSBox'"
done

# The Windows zip's text without its last paragraph.
last=$(grep -n 'tobrevin-mkcnv and tobrevin-revert never replace' "$scratch/windows-zip" | cut -d: -f1)
if [ -z "$last" ]; then
  fail "windows-zip: no paragraph on the companions' --force rule to take away"
else
  head -n $((last - 1)) "$scratch/windows-zip" >"$scratch/bad"
  refused "no last paragraph" windows-zip "$scratch/bad" "it does not say 'never replace a file that is there unless given --force'"
  refused "no last paragraph" windows-zip "$scratch/bad" "it does not say 'Their exit code is 0 when OUTPUT was written"
fi

if [ $failures -gt 0 ]; then
  echo "$failures check(s) of the checker failed"
  exit 1
fi
echo "the five texts pass, and every known-bad text was refused with its reason"

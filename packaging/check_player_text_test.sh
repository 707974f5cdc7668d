#!/usr/bin/env bash
# The checker of the players' texts, check_player_text.sh, on texts whose
# verdict is known: the release's two zips' texts as the text maker makes
# them from the guide, and the kit's three texts in every language, with
# and without the publisher's words and --minimal, as tobrevin-kit writes
# them into its archives, must pass; and each of them made wrong in one
# way must fail, with the reason for that way: a word or a string of
# another system, a byte spoken of by number, the check of a download or
# of the data file left out, an outcome line translated, a Windows text in
# UTF-8 without its byte-order mark, and in the Windows zip's text the
# last paragraph (the companions' --force rule and their exit codes) left
# out.
# Usage: check_player_text_test.sh KIT MAKE_PAIR MAKE_TEXT GUIDE CMAKE SCRATCH
set -uo pipefail
kit=$1 make_pair=$2 make_text=$3 guide=$4 cmake=$5 scratch=$6
here=$(dirname "$0")
export LC_ALL=C
unset SOURCE_DATE_EPOCH
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The checker must pass FILE as TEXT in LANGUAGE.
passes() {
  local text=$1 file=$2 language=$3 said
  said=$(bash "$here/check_player_text.sh" "$text" "$file" "$language" 2>&1) ||
    fail "$file ($text, $language): the text as made does not pass: $said"
}

# The release's zips' texts, from the guide.
for text in windows-zip dos-zip; do
  "$make_text" "$text" 1.2.0 "$guide" "$scratch/$text" || { fail "$text: the maker made no text"; continue; }
  passes "$text" "$scratch/$text" en
done

# The kit's texts, from a pair and stand-in templates, in every language.
mkdir -p "$scratch/kits" "$scratch/pair" "$scratch/templates/windows" "$scratch/templates/dos" "$scratch/templates/linux"
(cd "$scratch/pair" && "$make_pair" 1024 >/dev/null) || { echo "FAIL: no pair"; exit 1; }
printf '%s%s%s\n' '<!doctype html><title>page</title>' \
  '<script id="tobrevin-conversion" type="application/octet-stream" data-length="0"></script>' \
  '<script id="tobrevin-publisher" type="application/json"></script>' >"$scratch/templates/tobrevin.html"
printf 'MZ stand-in' >"$scratch/templates/windows/tobrevin.exe"
printf 'stand-in' >"$scratch/templates/dos/TOBREVIN.COM"
printf 'ELF stand-in' >"$scratch/templates/linux/tobrevin"
printf 'Neue Karten für den Norden.\n\n北の新しいマップ。\n' >"$scratch/notes.txt"
version=$("$kit" --version | awk '{ print $2 }')
languages=(en de fr es pt-BR it pl ru ja zh-Hans)
for language in "${languages[@]}"; do
  for options in plain words; do
    folder=$scratch/kits/$language-$options
    arguments=(--language "$language")
    [ "$options" = words ] && arguments+=(--minimal --title 'Karten für den Norden' \
                                          --notes "$scratch/notes.txt" --link https://example.org/maps)
    "$kit" --templates "$scratch/templates" "${arguments[@]}" "$scratch/pair/old.dat" \
      "$scratch/pair/new.dat" "$folder" >/dev/null 2>"$scratch/kit-errors" ||
      { fail "$language, $options: the kit failed: $(cat "$scratch/kit-errors")"; continue; }
    mkdir -p "$folder/windows" "$folder/dos" "$folder/linux"
    (cd "$folder/windows" && "$cmake" -E tar xf "../tobrevin-$version-windows.zip") &&
      (cd "$folder/dos" && "$cmake" -E tar xf "../tobrevin-$version-dos.zip") &&
      (cd "$folder/linux" && "$cmake" -E tar xf "../tobrevin-$version-linux.tar.gz") ||
      { fail "$language, $options: an archive does not unpack"; continue; }
    passes windows-kit "$folder/windows/tobrevin-$version-windows/README.txt" "$language"
    passes dos-kit "$folder/dos/README.TXT" en
    passes linux-kit "$folder/linux/tobrevin-$version-linux/README.txt" "$language"
  done
done
# Where the known-bad texts start from: the English kit's and the
# release's texts, and the German and Japanese kit's.
cp "$scratch/kits/en-plain/windows/tobrevin-$version-windows/README.txt" "$scratch/windows-kit"
cp "$scratch/kits/en-plain/dos/README.TXT" "$scratch/dos-kit"
cp "$scratch/kits/en-plain/linux/tobrevin-$version-linux/README.txt" "$scratch/linux-kit"
cp "$scratch/kits/de-plain/windows/tobrevin-$version-windows/README.txt" "$scratch/windows-kit-de"
cp "$scratch/kits/de-plain/linux/tobrevin-$version-linux/README.txt" "$scratch/linux-kit-de"
cp "$scratch/kits/ja-plain/linux/tobrevin-$version-linux/README.txt" "$scratch/linux-kit-ja"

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

# The checker must refuse FILE as TEXT (in LANGUAGE), and say REASON.
refused() {
  local what=$1 text=$2 file=$3 reason=$4 language=${5:-en} said
  said=$(bash "$here/check_player_text.sh" "$text" "$file" "$language" 2>&1)
  local status=$?
  [ "$status" -eq 1 ] || fail "$what ($text): the checker exited $status, not 1"
  grep -qF -- "$reason" <<<"$said" || fail "$what ($text): the checker did not say '$reason'; it said: $said"
}

texts=(windows-zip windows-kit dos-zip dos-kit linux-kit)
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
# The same in another language: names and commands are the same in all.
with_paragraph linux-kit-de 'Unter Windows geht es auch.' "$scratch/bad"
refused "Windows in German" linux-kit "$scratch/bad" "$foreign" de
with_paragraph windows-kit-de 'Unter Linux: $ ./tobrevin' "$scratch/bad"
refused "Linux in German" windows-kit "$scratch/bad" "$foreign" de

# Bytes by number, in any text.
for text in "${texts[@]}"; do
  with_paragraph "$text" 'Bytes 10, 13 and 26 in your data pass through unchanged.' "$scratch/bad"
  refused "bytes by number" "$text" "$scratch/bad" "it speaks of bytes by number"
done

# The check of a download, and of the data file, each system's own, left out.
without_lines linux-kit 'sha256sum -c --ignore-missing SHA256SUMS' "$scratch/bad"
refused "no sha256sum" linux-kit "$scratch/bad" "it does not say '\$ sha256sum -c --ignore-missing SHA256SUMS'"
without_lines linux-kit-ja '$ sha256sum tobrevin.dat' "$scratch/bad"
refused "no sha256sum of the data file" linux-kit "$scratch/bad" "it does not say '\$ sha256sum tobrevin.dat'" ja
for text in windows-zip windows-kit; do
  without_lines "$text" 'certutil -hashfile tobrevin-' "$scratch/bad"
  refused "no certutil" "$text" "$scratch/bad" "it does not say '> certutil -hashfile tobrevin-'"
  without_lines "$text" 'SmartScreen' "$scratch/bad"
  refused "no SmartScreen" "$text" "$scratch/bad" "it does not say 'SmartScreen'"
done
for text in dos-zip dos-kit; do
  without_lines "$text" 'on the computer that runs DOSBox' "$scratch/bad"
  refused "no check on the computer" "$text" "$scratch/bad" \
    "it does not say 'Check the zip on the computer that runs DOSBox'"
done
# The record's two sums, one of them left out.
without_lines linux-kit-de "$(grep -oE '[0-9a-f]{64}' "$scratch/linux-kit-de" | head -n 1)" "$scratch/bad"
refused "one SHA-256 of the record" linux-kit "$scratch/bad" "it gives 1 SHA-256, not the record's two" de

# An outcome line is the program's own, in English, in every language.
sed 's/^Done!$/Fertig!/' "$scratch/linux-kit-de" >"$scratch/bad"
refused "Done! translated" linux-kit "$scratch/bad" "the line 'Done!' has no entry of its own" de
# A German Windows text without its byte-order mark, and an English text
# given as German.
tail -c +4 "$scratch/windows-kit-de" >"$scratch/bad"
refused "no byte-order mark" windows-kit "$scratch/bad" "without the byte-order mark Notepad reads it by" de
refused "English as German" windows-kit "$scratch/windows-kit" "plain ASCII: not a text in de" de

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
echo "the zips' texts and the kit's in ${#languages[@]} languages pass, and every known-bad text was refused with its reason"

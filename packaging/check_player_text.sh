#!/usr/bin/env bash
# Checks one player's text as the player gets it (made from docs/players.md
# by player_text.awk): plain ASCII with its system's line ends, nothing of
# the Markdown or the marks of its source, the title and every section in
# order, every line the update can end with, what that player must be told
# (how to check a download with its system's own command among it),
# nothing of another system (for Windows and DOS nothing of Linux: FIFOs,
# root, signals, "128 plus", bind mounts, /dev, O_TMPFILE, Wine, the build
# and its tests), no bytes spoken of by number, and no claim that its other
# parts deny. check_player_text_test.sh feeds it texts known to be bad.
# Usage: check_player_text.sh windows-zip|windows-kit|dos-zip|dos-kit|linux-kit FILE
# Prints each fault and exits 1 when there is one.
set -euo pipefail
export LC_ALL=C
text=$1 file=$2
system=${text%%-*} edition=${text#*-}

failures=0
fail() { echo "FAIL: $file ($text): $*"; failures=$((failures + 1)); }

case $text in
  windows-zip | windows-kit | dos-zip | dos-kit | linux-kit) ;;
  *) echo "usage: check_player_text.sh windows-zip|windows-kit|dos-zip|dos-kit|linux-kit FILE" >&2; exit 2 ;;
esac
[ -s "$file" ] || { echo "FAIL: $file ($text): missing or empty"; exit 1; }

# Plain ASCII, each line ended as its system ends lines.
if grep -n "$(printf '[^\t\r -~]')" "$file"; then fail "bytes that are not plain ASCII (the lines above)"; fi
lines=$(wc -l <"$file")
crs=$(grep -c $'\r$' "$file" || true)
last=$(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n')
if [ "$system" = linux ]; then
  grep -q $'\r' "$file" && fail "carriage returns in a Linux text"
  [ "${last: -2}" = 0a ] || fail "the text does not end in a line feed"
else
  [ "$crs" -eq "$lines" ] || fail "$crs of its $lines lines end in CR LF"
  [ "$last" = 0d0a ] || fail "the text does not end in CR LF"
fi
plain=$(tr -d '\r' <"$file")
# The whole text as one line of words, for phrases a line break may cut.
words=$(printf '%s\n' "$plain" | tr -s ' \n' '  ')

# Nothing of the guide's Markdown or marks.
if grep -nE '`|\*\*|<!--|-->|@[A-Z_]+@|\]\(|^#|^ *\|' <<<"$plain"; then
  fail "Markdown or a mark of docs/players.md is left (the lines above)"
fi

# The title, then the sections in this order, each underlined.
case $system in
  windows) title='Tobrevin update for Windows' leftover='A leftover tobrevin.tmp' ;;
  dos) title='Tobrevin update for DOS' leftover='A leftover TOBREVIN.TMP' ;;
  linux) title='Tobrevin update for Linux' leftover='A leftover tobrevin.tmp' ;;
esac
sections=('Checking the download' 'Using it' 'What the last line means' 'What else to know' "$leftover")
[ "$text" = windows-zip ] && sections+=('The companion programs')
[ "$(sed -n 1p <<<"$plain")" = "$title" ] || fail "the title is not '$title'"
[ "$(sed -n 2p <<<"$plain")" = "${title//?/=}" ] || fail "the title is not underlined with ="
found=$(awk 'NR > 2 && previous != "" && /^-+$/ && length($0) == length(previous) { print previous }
             { previous = $0 }' <<<"$plain")
expected=$(printf '%s\n' "${sections[@]}")
[ "$found" = "$expected" ] ||
  fail "the sections are not, in order: ${sections[*]} (found: $(tr '\n' ';' <<<"$found"))"

# Every line the update can end with, on a line of its own.
for line in 'Done!' 'Cannot open data file!' 'Cannot open tobrevin.cnv!' 'Cannot open tobrevin.tmp!' \
            'Error reading data file!' 'Error reading tobrevin.cnv!' 'Wrong version!' \
            'Error writing tobrevin.tmp!' 'Checksum error!' \
            'Cannot delete data file! (new data file is tobrevin.tmp)' \
            'Cannot rename tobrevin.tmp! (new data file is tobrevin.tmp)'; do
  grep -qxF "$line" <<<"$plain" || fail "the line '$line' has no entry of its own"
done

# What this player must be told.
needed=('Make a backup copy of your data file' 'Type the name of the data file (eg tobrevin.dat):')
[ "$edition" = kit ] &&
  needed+=('This folder updates release 21 to release 26 with the conversion file beside it.')
# How to check a download with that system's own command; on Windows, what
# an unknown publisher's warning means; in the Windows zip's text, the
# companions' --force rule and their exit codes, which end it.
case $text in
  windows-*) needed+=("Copy tobrevin.exe and tobrevin.cnv into the game's folder"
                      'and type tobrevin.' 'C:\Games\Tobrevin> tobrevin'
                      'Press Enter to close this window.' '%ERRORLEVEL%'
                      '> certutil -hashfile tobrevin-' '-windows.zip SHA256'
                      'the publisher is unknown' 'SmartScreen'
                      "The SHA-256 is how to know that the file is the publisher's") ;;&
  windows-zip) needed+=('C:\Games\Tobrevin> tobrevin-check tobrevin.dat'
                        'C:\Games\Tobrevin> tobrevin-mkcnv' 'C:\Games\Tobrevin> tobrevin-revert'
                        'never replace a file that is there unless given --force'
                        'Their exit code is 0 when OUTPUT was written and checked, 1 when the files do not fit, and 2 for a wrong command') ;;
  dos-*) needed+=("Copy TOBREVIN.COM and TOBREVIN.CNV into the game's folder" 'mount c'
                  'IF ERRORLEVEL 1' 'TOBREVIN < NAME.TXT > OUT.TXT'
                  'Check the zip on the computer that runs DOSBox') ;;
  linux-kit) needed+=('$ ./tobrevin' '$ echo tobrevin.dat | ./tobrevin'
                      '$ sha256sum -c --ignore-missing SHA256SUMS') ;;
esac
for phrase in "${needed[@]}"; do
  [[ $words == *"$phrase"* ]] || fail "it does not say '$phrase'"
done

# Nothing of another system: words (whole, in any case) and strings.
linux_words='FIFOs?|root|SIG[A-Z]+|signals?|nohup|bind mounts?|TMPDIR|Wine|wineserver|strace|setpriv|setfacl|cmake|ctest|manual pages?|man|Linux|umask|sticky|set-ID|access lists?|ACLs?|extended attributes?|capabilit(y|ies)|symbolic links?|hard links?|file systems?|sudo|apt|apt-get|chmod|terminal|tarball|POSIX|MinGW|CPack|Emscripten|SOURCE_DATE_EPOCH|reproducible'
linux_strings=('128 plus' '/dev/' '/tmp' 'O_TMPFILE' 'build/' './tobrevin' '.deb' '$ ')
case $system in
  windows)
    foreign_words="$linux_words|DOSBox|mount"
    foreign_strings=("${linux_strings[@]}" 'TOBREVIN.COM' 'TOBREVIN.CNV') ;;
  dos)
    foreign_words="$linux_words|Windows|double-click|Explorer|cmd|command prompt"
    foreign_strings=("${linux_strings[@]}" '%ERRORLEVEL%' 'tobrevin.exe') ;;
  linux)
    foreign_words='DOSBox|Windows|double-click|ERRORLEVEL|drive'
    foreign_strings=('C:\' 'tobrevin.exe' 'TOBREVIN.COM' 'TOBREVIN.CNV' 'ERRORLEVEL') ;;
esac
if grep -niwE "$foreign_words" <<<"$plain"; then
  fail "it names what belongs to another system (the lines above)"
fi
for string in "${foreign_strings[@]}"; do
  if grep -nF -- "$string" <<<"$plain"; then fail "it holds '$string', which belongs to another system"; fi
done

# Nothing of how the bytes of a file are kept, which every system's
# program leaves as they are: no line-end or end-of-file bytes by number.
if grep -niE '\bbytes? (10|13|26)\b|\b10, 13 and 26\b' <<<"$plain"; then
  fail "it speaks of bytes by number (the lines above)"
fi

# No claim that another part of the text denies. A run leaves a refused
# tobrevin.tmp as it was, so no sentence may say that none is ever left.
if grep -qiE 'no tobrevin\.tmp (is|was) (ever )?left' <<<"$words"; then
  fail "it says no tobrevin.tmp is left, but a refused one stays"
fi
# On Windows a data file on another drive is updated (the rename copies),
# so the failed rename's entry must not blame another drive.
if [ "$system" = windows ]; then
  rename_entry=$(awk '/^Cannot rename tobrevin\.tmp!/ { on = 1; next } on && /^ / { print; next } { on = 0 }' \
                 <<<"$plain")
  if grep -qiE 'another drive|other drive' <<<"$rename_entry"; then
    fail "its entry for 'Cannot rename tobrevin.tmp!' blames another drive, where Windows copies"
  fi
fi

if [ $failures -gt 0 ]; then
  echo "$failures check(s) of $file failed"
  exit 1
fi
echo "$file: the $text text is whole and speaks its own system"

#!/usr/bin/env bash
# tobrevin-kit as the .deb installs it, alone: the package unpacked into a
# folder that holds nothing else but the libraries its programs load, and
# the kit run there under chroot, where no compiler, emulator or Emscripten
# can be reached. It makes kits of the fixtures' pairs (growing, shrinking,
# shrinking with --minimal, equal), which the players' tests then run; here
# every SHA256SUMS checks, a second kit made under another umask, time zone,
# locale and folder is byte for byte the first (the companion tests add a
# clock 400 days ahead), and each refusal leaves the folder as it was.
# Exits 77 (skipped) when a tool it needs is missing or chroot is not
# allowed.
# Usage: check_kit.sh DEB MAKE_PAIRS SCRATCH
# Leaves SCRATCH/root/work/pairs/PAIR and SCRATCH/root/work/kits/KIT,
# SCRATCH/kits.json naming them, and SCRATCH/web-cases for the page tests'
# browser adapter, for the players' tests.
set -euo pipefail
deb=$1 make_pairs=$2 scratch=$3
export LC_ALL=C
unset SOURCE_DATE_EPOCH

for tool in dpkg-deb chroot ldd sha256sum; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed; skipped"; exit 77; }
done
in_root=(chroot)
if [ "$(id -u)" -ne 0 ]; then
  command -v unshare >/dev/null && unshare --map-root-user true 2>/dev/null ||
    { echo "chroot needs root or a user namespace (unshare --map-root-user); skipped"; exit 77; }
  in_root=(unshare --map-root-user chroot)
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

root=$scratch/root
rm -rf "$scratch"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$scratch/package-files"

# The libraries the kit loads and the loader, at their own paths.
for lib in $(ldd "$root/usr/bin/tobrevin-kit" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
mkdir -m 1777 "$root/tmp"
mkdir -p "$root/work/kits"

# Nothing beyond the package and those libraries.
(cd "$root" && find . -type f | sed 's|^\.||' | sort) >"$scratch/root-files"
extra=$(sort "$scratch/package-files" | comm -13 - "$scratch/root-files")
echo "beside the package's files, the folder holds only:" $extra
if grep -vE '^/(usr/)?lib(64|/x86_64-linux-gnu)/' <<<"$extra" | grep .; then
  fail "the folder holds more than the package and its libraries (above)"
fi
for program in cc gcc g++ c++ clang x86_64-w64-mingw32-g++ emcc em++ node wine wine64 dosbox ld as; do
  if [ -n "$(find "$root" -name "$program" -print -quit)" ]; then fail "$program is in the folder"; fi
done

"$make_pairs" "$root/work/pairs"

# Runs the installed kit in the folder; its standard output and error go to
# $scratch/out and $scratch/err, its status to $status.
kit() {
  "$@" >"$scratch/out" 2>"$scratch/err" && status=0 || status=$?
}
installed_kit=("${in_root[@]}" "$root" /usr/bin/tobrevin-kit)

# The publisher's notes for the kit with words.
printf 'Neue Karten für den Norden.\nDie Brücke hält wieder.\n' >"$root/work/notes.txt"
title='<script>alert(1)</script>'

# The kits, and a second of each elsewhere, made under other settings.
kits=(growing shrinking shrinking-minimal equal growing-de)
json="["
for name in "${kits[@]}"; do
  pair=${name%-minimal}
  pair=${pair%-de}
  options=()
  language=en
  [ "$name" = "$pair-minimal" ] && options=(--minimal)
  if [ "$name" = "$pair-de" ]; then
    language=de
    options=(--language de --title "$title" --notes /work/notes.txt --link https://example.org/maps)
  fi
  kit "${installed_kit[@]}" "${options[@]}" "/work/pairs/$pair/old.dat" "/work/pairs/$pair/new.dat" \
    "/work/kits/$name"
  [ "$status" -eq 0 ] || fail "$name: the kit exited $status: $(cat "$scratch/err")"
  [ "$(cat "$scratch/out")" = "made /work/kits/$name (7 files), verified: it updates /work/pairs/$pair/old.dat to /work/pairs/$pair/new.dat" ] ||
    fail "$name: the kit said '$(cat "$scratch/out")'"
  # German notes are not plain ASCII: the DOS text leaves them out, and
  # the kit says so; otherwise it says nothing.
  if [ "$language" = de ]; then
    [ "$(cat "$scratch/err")" = "tobrevin-kit: the DOS text leaves out the notes, which DOS shows only in plain ASCII; the page and the other texts hold all the words" ] ||
      fail "$name: the kit said '$(cat "$scratch/err")' on standard error"
  else
    [ ! -s "$scratch/err" ] || fail "$name: the kit wrote to standard error: $(cat "$scratch/err")"
  fi
  (cd "$root/work/kits/$name" && sha256sum -c --strict --quiet SHA256SUMS) ||
    fail "$name: SHA256SUMS does not check"

  mkdir -p "$root/work/again/deeper"
  (umask 077 && kit env -i PATH="$PATH" TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=de_DE.UTF-8 \
     "${installed_kit[@]}" "${options[@]}" "/work/pairs/$pair/old.dat" "/work/pairs/$pair/new.dat" \
     "/work/again/deeper/second-$name" && exit "$status") ||
    fail "$name: the second kit failed: $(cat "$scratch/err")"
  if ! diff -r "$root/work/kits/$name" "$root/work/again/deeper/second-$name" >/dev/null; then
    fail "$name: the second kit differs from the first"
    diff -r "$root/work/kits/$name" "$root/work/again/deeper/second-$name" || true
  fi
  json+="$( [ "$json" = "[" ] || printf ','){\"name\": \"$name\", \"kit\": \"$root/work/kits/$name\", \"old\": \"$root/work/pairs/$pair/old.dat\", \"new\": \"$root/work/pairs/$pair/new.dat\", \"language\": \"$language\"$( [ "$language" = en ] || printf ', \"title\": \"<script>alert(1)</script>\"')}"
done
printf '%s]\n' "$json" >"$scratch/kits.json"
# What the page tests' browser adapter reads: the plain page as installed,
# one kit's page, and no cases or record files of their own.
mkdir -p "$scratch/web-cases"
printf '{"plain": "%s", "inside": "%s", "damaged": []}\n' "$root/usr/share/tobrevin/tobrevin.html" \
  "$root/work/kits/growing/tobrevin.html" >"$scratch/web-cases/pages.json"
echo '[]' >"$scratch/web-cases/cases.json"
echo '[]' >"$scratch/web-cases/looks.json"
echo '{}' >"$scratch/web-cases/record.json"

# Each refusal: status 2, one line naming the cause, and nothing made.
cp -a "$root/usr/share/tobrevin" "$root/work/templates-without-exe"
rm "$root/work/templates-without-exe/windows/tobrevin.exe"
refused() {
  local message=$1
  shift
  local before
  before=$(cd "$root/work" && find . -printf '%p %s %m\n' | sort)
  kit "${installed_kit[@]}" "$@"
  [ "$status" -eq 2 ] || fail "'$*' exited $status, not 2"
  [ ! -s "$scratch/out" ] || fail "'$*' wrote to standard output"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] && grep -qF "$message" "$scratch/err" ||
    fail "'$*' said '$(cat "$scratch/err")', not '$message'"
  [ "$(cd "$root/work" && find . -printf '%p %s %m\n' | sort)" = "$before" ] ||
    fail "'$*' left something behind"
}
p=/work/pairs
refused "tobrevin-kit: $p/damaged/old.dat: not a sound data file" \
  $p/damaged/old.dat $p/growing/new.dat /work/refused
refused "tobrevin-kit: $p/growing/new.dat: not a release-21 data file: its release byte is 26" \
  $p/growing/new.dat $p/growing/new.dat /work/refused
refused "tobrevin-kit: $p/damaged/new.dat: not a sound data file" \
  $p/growing/old.dat $p/damaged/new.dat /work/refused
refused "tobrevin-kit: $p/growing/old.dat: not a release-26 data file: its release byte is 21" \
  $p/growing/old.dat $p/growing/old.dat /work/refused
refused "tobrevin-kit: /work/kits/growing: exists and is not an empty folder; nothing was made" \
  $p/growing/old.dat $p/growing/new.dat /work/kits/growing
refused "tobrevin-kit: /work/templates-without-exe/windows/tobrevin.exe: the template cannot be read" \
  --templates /work/templates-without-exe $p/growing/old.dat $p/growing/new.dat /work/refused

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the installed kit made ${kits[*]}, each twice the same, and refused six times leaving nothing"

#!/usr/bin/env bash
# The kits that check_kit.sh made, as players use them, on each system: the
# Linux tarball's tobrevin, unpacked; the Windows zip's tobrevin.exe under
# Wine, in its unzipped folder; the DOS zip's TOBREVIN.COM in DOSBox, in its
# unzipped folder. Each updates a copy of the pair's old file, whose path
# the player types, into the new file byte for byte; the archive holds
# exactly its three files, and its text is that system's player's, whole
# and of that system alone, in the kit's language (check_player_text.sh).
# On Linux, each file of the kit, beside its SHA256SUMS alone, checks with
# the command the text gives (check_download.sh), and the command the text
# gives for the data file shows the SHA-256 the text gives for release 21
# before the update and for release 26 after it. Exits 77 (skipped) when
# the system's runner is not installed.
# Usage: check_kit_players.sh linux|windows|dos KITS_JSON SCRATCH VERSION
set -euo pipefail
system=$1 kits_json=$2 scratch=$3 version=$4
export LC_ALL=C

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
  if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$system: every kit updated its old file to its new file"
}

[ -f "$kits_json" ] || { echo "$kits_json is missing: the test package_kit makes it" >&2; exit 1; }
# name kit old new language, one kit to a line.
mapfile -t kits < <(sed 's/}, *{/}\n{/g' "$kits_json" |
  sed -n 's/.*"name": "\([^"]*\)", "kit": "\([^"]*\)", "old": "\([^"]*\)", "new": "\([^"]*\)", "language": "\([^"]*\)".*/\1 \2 \3 \4 \5/p')
[ ${#kits[@]} -gt 0 ] || { echo "no kits in $kits_json" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"

# Checks the player's text TEXT of the kit NAME, as unpacked, in LANGUAGE.
text_is() {
  local name=$1 text=$2 file=$3 language=${4:-en}
  bash "$(dirname "$0")/check_player_text.sh" "$text" "$file" "$language" ||
    fail "$name: $(basename "$file") is not the $text text in $language"
}

# The SHA-256 that the command of TEXT's "$ sha256sum tobrevin.dat" line
# shows, run in FOLDER, which holds the data file.
data_file_sum() {
  local text=$1 folder=$2 command
  command=$(sed -n 's/^    \$ \(sha256sum tobrevin\.dat\)$/\1/p' "$text")
  [ -n "$command" ] || { echo "no data file command"; return; }
  (cd "$folder" && bash -c "$command" | awk '{ print $1 }')
}

# Whether the folder holds exactly the given names.
holds() {
  local folder=$1
  shift
  [ "$(cd "$folder" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')" = "$(printf '%s ' "$@")" ]
}

case $system in
  linux)
    for line in "${kits[@]}"; do
      read -r name kit old new language <<<"$line"
      mkdir -p "$scratch/$name/game"
      cp "$old" "$scratch/$name/game/tobrevin.dat"
      tar -xzf "$kit/tobrevin-$version-linux.tar.gz" -C "$scratch/$name"
      folder=$scratch/$name/tobrevin-$version-linux
      holds "$folder" README.txt tobrevin tobrevin.cnv || fail "$name: the tarball holds other files"
      text_is "$name" linux-kit "$folder/README.txt" "$language"
      # The record's two sums, in the order the text gives them.
      mapfile -t sums < <(grep -oE '[0-9a-f]{64}' "$folder/README.txt")
      [ "$(data_file_sum "$folder/README.txt" "$scratch/$name/game")" = "${sums[0]:-}" ] ||
        fail "$name: before the update, the data file's SHA-256 is not the text's first"
      # Linked statically: no loader and no library named.
      if readelf -l "$folder/tobrevin" | grep -q INTERP || readelf -d "$folder/tobrevin" | grep -q NEEDED; then
        fail "$name: tobrevin is not linked statically"
      fi
      # The name as a player beside the folder types it: the tool takes 81
      # characters at most.
      transcript=$(cd "$folder" && printf '../game/tobrevin.dat\n' | ./tobrevin) &&
        status=0 || status=$?
      [ "$status" -eq 0 ] || fail "$name: tobrevin exited $status"
      [ "$(printf '%s\n' "$transcript" | tail -n 1)" = 'Done!' ] ||
        fail "$name: tobrevin ended with '$(printf '%s\n' "$transcript" | tail -n 1)'"
      cmp "$scratch/$name/game/tobrevin.dat" "$new" || fail "$name: the updated file is not the new one"
      [ "$(data_file_sum "$folder/README.txt" "$scratch/$name/game")" = "${sums[1]:-}" ] ||
        fail "$name: after the update, the data file's SHA-256 is not the text's second"
      # Each of the kit's files, beside its SHA256SUMS alone, checks with
      # the command that the tarball's text gives.
      mapfile -t listed < <(awk '{ print $2 }' "$kit/SHA256SUMS")
      bash "$(dirname "$0")/check_download.sh" "$folder/README.txt" "$kit/SHA256SUMS" \
        "$scratch/$name/downloads" "${listed[@]/#/$kit/}" ||
        fail "$name: a download beside SHA256SUMS alone does not check as README.txt says"
    done
    ;;

  windows)
    for tool in wine unzip; do
      command -v $tool >/dev/null || { echo "$tool is not installed (Debian: apt-get install wine wine64 unzip); skipped"; exit 77; }
    done
    # Wine's messages off, no desktop menus, a home and a prefix of its own;
    # its server started first and kept until the end (see tests/wine_prefix.sh).
    export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d HOME=$scratch/home
    export WINEPREFIX=$HOME/prefix
    mkdir -p "$WINEPREFIX"
    trap 'wineserver -k 2>/dev/null || true' EXIT
    wineserver -p </dev/null >>"$HOME/wine.log" 2>&1
    wineboot --init </dev/null >>"$HOME/wine.log" 2>&1
    for line in "${kits[@]}"; do
      read -r name kit old new language <<<"$line"
      mkdir -p "$scratch/$name/game"
      cp "$old" "$scratch/$name/game/tobrevin.dat"
      (cd "$scratch/$name" && unzip -q "$kit/tobrevin-$version-windows.zip")
      folder=$scratch/$name/tobrevin-$version-windows
      holds "$folder" README.txt tobrevin.cnv tobrevin.exe || fail "$name: the zip holds other files"
      text_is "$name" windows-kit "$folder/README.txt" "$language"
      transcript=$(cd "$folder" && printf '..\\game\\tobrevin.dat\r\n' | wine tobrevin.exe) &&
        status=0 || status=$?
      [ "$status" -eq 0 ] || fail "$name: tobrevin.exe exited $status"
      [ "$(printf '%s\n' "$transcript" | tail -n 1)" = $'Done!\r' ] ||
        fail "$name: tobrevin.exe ended with '$(printf '%s\n' "$transcript" | tail -n 1)'"
      cmp "$scratch/$name/game/tobrevin.dat" "$new" || fail "$name: the updated file is not the new one"
    done
    ;;

  dos)
    for tool in dosbox unzip; do
      command -v $tool >/dev/null || { echo "$tool is not installed (Debian: apt-get install dosbox unzip); skipped"; exit 77; }
    done
    # One session for every kit, each unzipped into C:\Kn with the data file
    # in C:\Kn\GAME, the typed name from a file and the console and
    # ERRORLEVEL caught in files.
    drive=$scratch/C
    mkdir -p "$drive/IN" "$drive/OUT"
    batch=$'@echo off\r\n'
    i=0
    for line in "${kits[@]}"; do
      read -r name kit old new _ <<<"$line"
      i=$((i + 1))
      mkdir -p "$drive/K$i"
      (cd "$drive/K$i" && unzip -q "$kit/tobrevin-$version-dos.zip")
      holds "$drive/K$i" README.TXT TOBREVIN.CNV TOBREVIN.COM || fail "$name: the zip holds other files"
      text_is "$name" dos-kit "$drive/K$i/README.TXT"
      mkdir "$drive/K$i/GAME"
      cp "$old" "$drive/K$i/GAME/TOBREVIN.DAT"
      printf '\\K%s\\GAME\\TOBREVIN.DAT\r\n' "$i" >"$drive/IN/K$i.TXT"
      batch+="cd \\K$i"$'\r\n'"TOBREVIN < \\IN\\K$i.TXT > \\OUT\\K$i.TXT"$'\r\n'
      batch+="if errorlevel 1 goto K${i}F"$'\r\n'"echo 0 > \\OUT\\K$i.ERR"$'\r\n'"goto K${i}E"$'\r\n'
      batch+=":K${i}F"$'\r\n'"echo 1 > \\OUT\\K$i.ERR"$'\r\n'":K${i}E"$'\r\n'"cd \\"$'\r\n'
    done
    printf '%s' "$batch" >"$drive/RUN.BAT"
    cat >"$scratch/dosbox.conf" <<CONF
[sdl]
fullscreen=false
[dosbox]
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[autoexec]
mount c "$drive"
c:
call RUN.BAT
exit
CONF
    # A run that waited for the keyboard would hold DOSBox forever.
    (cd "$scratch" && SDL_VIDEODRIVER=dummy timeout 120 dosbox -conf dosbox.conf -noconsole \
       >dosbox.log 2>&1) || fail "DOSBox ended with status $?"
    i=0
    for line in "${kits[@]}"; do
      read -r name kit old new _ <<<"$line"
      i=$((i + 1))
      [ "$(tr -d '\r\n ' <"$drive/OUT/K$i.ERR" 2>/dev/null)" = 0 ] ||
        fail "$name: TOBREVIN.COM's ERRORLEVEL is not 0"
      [ "$(tail -n 1 "$drive/OUT/K$i.TXT" 2>/dev/null)" = $'Done!\r' ] ||
        fail "$name: TOBREVIN.COM ended with '$(tail -n 1 "$drive/OUT/K$i.TXT" 2>/dev/null)'"
      cmp "$drive/K$i/GAME/TOBREVIN.DAT" "$new" || fail "$name: the updated file is not the new one"
    done
    ;;

  *)
    echo "usage: check_kit_players.sh linux|windows|dos KITS_JSON SCRATCH VERSION" >&2
    exit 2
    ;;
esac
finish

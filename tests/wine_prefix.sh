#!/usr/bin/env bash
# Prepares the Wine prefixes that tobrevin.exe runs in during the end-to-end
# tests: one for this user and, when run as root, one for the ordinary user.
# Usage: wine_prefix.sh TOOL_EXE PREFIX USER_PREFIX
set -euo pipefail
tool=$1 prefix=$2 user_prefix=$3

if [ ! -f "$tool" ]; then
  echo "$tool is missing; build it first with: cmake --workflow --preset windows" >&2
  exit 1
fi
if ! command -v wine >/dev/null; then
  echo "wine is not installed (Debian: apt-get install wine wine64)" >&2
  exit 1
fi
export WINEDEBUG=-all

# A new prefix takes seconds to set up; done once here, not in the first test.
SECONDS=0
mkdir -p "$(dirname "$prefix")"
WINEPREFIX=$prefix wineboot --init
WINEPREFIX=$prefix wineserver --wait

# Wine runs only in a prefix that its own user owns, so the ordinary user of
# the permission tests (uid 65534) gets a prefix of its own.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  home=$(dirname "$user_prefix")
  mkdir -p "$home"
  chown 65534:65534 "$home"
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$home" WINEPREFIX="$user_prefix" sh -c 'wineboot --init && wineserver --wait'
fi
echo "Wine prefixes ready in ${SECONDS} s"

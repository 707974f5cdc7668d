#!/usr/bin/env bash
# Prepares the Wine prefixes that tobrevin.exe runs in during the end-to-end
# tests (one for this user and, as root, one for the ordinary user), or stops
# the servers that the tests left running.
# Usage: wine_prefix.sh start|stop TOOL_EXE PREFIX USER_PREFIX
set -euo pipefail
action=$1 tool=$2 prefix=$3 user_prefix=$4
# Wine's messages off, no desktop menus, and a home folder in the build tree.
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
HOME=$(dirname "$prefix")
export HOME
home=$(dirname "$user_prefix")
as_ordinary_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home")
# Only as root, and only where the ordinary user can reach the tool: where
# the build folder is closed to that user, its tests skip and say why.
have_ordinary_user() {
  [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
    setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$tool"
}

if [ "$action" = stop ]; then
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  if have_ordinary_user; then
    "${as_ordinary_user[@]}" WINEPREFIX="$user_prefix" wineserver -k 2>/dev/null || true
  fi
  exit 0
fi

if [ ! -f "$tool" ]; then
  echo "$tool is missing; build it first with: cmake --workflow --preset windows" >&2
  exit 1
fi
if ! command -v wine >/dev/null; then
  echo "wine is not installed (Debian: apt-get install wine wine64)" >&2
  exit 1
fi

# A new prefix takes seconds to set up; done once here, not in the first test.
# Its server is started first and kept until the stop: one that ends after
# its last program left, as Wine's does by default, races the start of the
# next test's program, which then ends at once, silent, with status 1 (seen
# on 2 cores about once in three runs of these tests).
# The server and the services it keeps get no output of this script's, which
# the test runner would otherwise wait on until they end: they write to a
# log beside the prefix.
SECONDS=0
mkdir -p "$prefix"
log=$HOME/wine.log
WINEPREFIX=$prefix wineserver -p </dev/null >>"$log" 2>&1
WINEPREFIX=$prefix wineboot --init </dev/null >>"$log" 2>&1

# Wine runs only in a prefix that its own user owns, so the ordinary user of
# the permission tests (uid 65534) gets a prefix of its own.
if have_ordinary_user; then
  mkdir -p "$user_prefix"
  chown 65534:65534 "$home" "$user_prefix"
  "${as_ordinary_user[@]}" WINEPREFIX="$user_prefix" wineserver -p </dev/null >>"$log" 2>&1
  "${as_ordinary_user[@]}" WINEPREFIX="$user_prefix" wineboot --init </dev/null >>"$log" 2>&1
fi
echo "Wine prefixes ready in ${SECONDS} s"

#!/usr/bin/env bash
# The name typed at the Windows tool's console under Wine, as a player types
# it, in a terminal that tmux holds: the name and Enter, a name with a
# folder written with a backslash, and Enter alone. Started from a
# terminal, the console is the tool's own, as after a double-click: after
# its last line it shows "Press Enter to close this window." and waits,
# and the Enter typed then ends it. Each run is checked for its lines on
# the screen, its status and the data file's bytes. Every wait is for what
# the pane shows, bounded (tests/tmux_console.sh).
# Usage: wine_typed.sh TOOL_EXE MAKE_PAIR FOLDER. Exits 77 (skipped) when
# tmux is not installed.
set -u
tool=$1 make_pair=$2 folder=$3
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed (Debian: apt-get install tmux); skipped"
  exit 77
fi
rm -rf "$folder" && mkdir -p "$folder" && cd "$folder" || exit 1
"$make_pair" 4096 >/dev/null || exit 1
mkdir saves
session=tobrevin-typed-$$
failures=0
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}
# shellcheck source=tests/tmux_console.sh
. "$(dirname "$0")/tmux_console.sh"
trap 'tmux kill-session -t "$session" 2>/dev/null' EXIT
start_session "$folder" || exit 1

# One run: the data file DATA (in this folder) starts as old.dat; KEYS are
# typed literally at the prompt, then Enter; the run must end with LINE
# and STATUS, and DATA must then hold EXPECTED's bytes.
typed() {
  local what=$1 data=$2 keys=$3 line=$4 status=$5 expected=$6 started=$SECONDS
  cp old.dat "$data"
  if ! start_in_pane "wine '$tool'"; then
    fail "$what: the tool never asked for the name"
    return
  fi
  [ -z "$keys" ] || tmux send-keys -t "$session" -l "$keys"
  tmux send-keys -t "$session" Enter
  if wait_for "Press Enter to close this window."; then
    tmux send-keys -t "$session" Enter
  else
    fail "$what: the tool's own console did not wait for Enter"
  fi
  wait_until run_ended || fail "$what: the tool never ended"
  [ -z "$keys" ] || pane_shows_line "$keys" || fail "$what: the typed name is not on the screen"
  pane_shows_line "$line" || fail "$what: no line '$line'"
  pane_shows_line "status $status" || fail "$what: the status was not $status"
  cmp -s "$data" "$expected" || fail "$what: $data does not hold the bytes of $expected"
  [ ! -e tobrevin.tmp ] || fail "$what: tobrevin.tmp was left"
  if [ "$failures" -gt 0 ]; then tmux capture-pane -t "$session" -p; fi
  echo "$what: $((SECONDS - started)) s"
  rm -f "$data"
}

cp old.dat before.dat
typed "the name and Enter" tobrevin.dat tobrevin.dat 'Done!' 0 new.dat
typed "a folder written with a backslash" saves/tobrevin.dat 'saves\tobrevin.dat' 'Done!' 0 new.dat
typed "Enter alone" tobrevin.dat '' 'Cannot open data file!' 1 before.dat

[ "$failures" -eq 0 ] && echo "typed at the console: the name and Enter gave Done!, Enter alone refused"
exit $((failures > 0))

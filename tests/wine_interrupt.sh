#!/usr/bin/env bash
# Ctrl+C typed at the Windows tool's console under Wine, in a terminal that
# tmux holds: at the prompt, and after the name while the run waits for
# tobrevin.cnv (a FIFO whose writer holds it open and sends nothing), so
# before the delete. Both must end the tool with 0xC000013A, which a shell
# sees as 58; the second must print no outcome line, remove tobrevin.tmp and
# leave the data file as it was. Last, the tool started with Ctrl+C
# disabled (as CREATE_NEW_PROCESS_GROUP starts a program) keeps it
# disabled: a Ctrl+C while it waits changes nothing, and once tobrevin.cnv
# comes the run ends in "Done!". Every wait is for an event, and bounded;
# the one pause is said below.
# Usage: wine_interrupt.sh TOOL_EXE MAKE_PAIR FOLDER PROBE_EXE. Exits 77
# (skipped) when tmux is not installed.
set -u
tool=$1 make_pair=$2 folder=$3 probe=$4
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed (Debian: apt-get install tmux); skipped"
  exit 77
fi
rm -rf "$folder" && mkdir -p "$folder" && cd "$folder" || exit 1
"$make_pair" 4096 >/dev/null || exit 1
mv tobrevin.cnv real.cnv && cp old.dat before.dat
session=tobrevin-interrupt-$$
failures=0
writer=
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}
# shellcheck source=tests/tmux_console.sh
. "$(dirname "$0")/tmux_console.sh"
trap 'tmux kill-session -t "$session" 2>/dev/null; [ -n "$writer" ] && kill "$writer" 2>/dev/null' EXIT
start_session "$folder" || exit 1

# A writer of tobrevin.cnv in the background: its open returns once the
# tool has opened the FIFO for reading, and it says so in the file "held";
# it sends real.cnv only once the file "go" exists. Bounded: it gives up
# after 60 s without "go".
start_writer() {
  rm -f held go
  mkfifo tobrevin.cnv
  (
    exec 3>tobrevin.cnv && : >held
    wait_until test -e go && cat real.cnv >&3
  ) &
  writer=$!
}

# Ends the writer and removes the FIFO.
stop_writer() {
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  writer=
  rm -f tobrevin.cnv held go
}

# Types the name, waits until the tool holds tobrevin.cnv open.
type_name_and_wait_for_the_hold() {
  tmux send-keys -t "$session" "old.dat" Enter
  wait_until test -e held && return 0
  echo "the tool never opened tobrevin.cnv"
  tmux capture-pane -t "$session" -p
  return 1
}

# At the prompt.
if start_in_pane "wine '$tool'"; then
  tmux send-keys -t "$session" C-c
  wait_for "status 58" || fail "at the prompt: the tool did not end with 0xC000013A"
  no_outcome_line || fail "at the prompt: an outcome line was printed"
else
  fail "at the prompt: the tool never asked for the name"
fi

# A Ctrl+C that Windows hands to a run blocked in a read is noted there,
# and the run acts on it at its next step, once tobrevin.cnv has come.
# Windows shows no sign of the handing over: a second lets it happen
# before the bytes come. A run that has not seen it ends in an outcome line
# and fails the test; none passes by it.
ctrl_c_then_go() {
  tmux send-keys -t "$session" C-c
  sleep 1
  : >go
}

# Before the delete, while the run waits for tobrevin.cnv's bytes.
start_writer
if start_in_pane "wine '$tool'" && type_name_and_wait_for_the_hold; then
  ctrl_c_then_go
  wait_for "status 58" || fail "before the delete: the tool did not end with 0xC000013A"
  no_outcome_line || fail "before the delete: an outcome line was printed"
else
  fail "before the delete: the run was never held at tobrevin.cnv"
fi
stop_writer
cmp -s old.dat before.dat || fail "before the delete: the data file changed"
[ ! -e tobrevin.tmp ] || fail "before the delete: tobrevin.tmp was left"

# Started with Ctrl+C disabled: the Ctrl+C is ignored, and the run goes on
# once tobrevin.cnv comes.
start_writer
if start_in_pane "wine '$probe' without-ctrl-c '$tool'" && type_name_and_wait_for_the_hold; then
  ctrl_c_then_go
  wait_until run_ended || fail "with Ctrl+C disabled: the tool never ended"
  pane_shows "Done!" || {
    fail "with Ctrl+C disabled: the run did not end in Done!"
    tmux capture-pane -t "$session" -p
  }
  pane_shows "status 0" || fail "with Ctrl+C disabled: the status was not 0"
else
  fail "with Ctrl+C disabled: the run was never held at tobrevin.cnv"
fi
stop_writer
cmp -s old.dat new.dat || fail "with Ctrl+C disabled: old.dat does not hold the new data"

[ "$failures" -eq 0 ] &&
  echo "Ctrl+C at the prompt and before the delete: status 0xC000013A; disabled, it was ignored"
exit $((failures > 0))

#!/usr/bin/env bash
# Ctrl+C typed at the Windows tool's console under Wine, in a terminal that
# tmux holds: at the prompt, and after the name while the run still waits
# for tobrevin.cnv (a FIFO whose writer is slow), so before the delete. Both
# must end the tool with 0xC000013A, which a shell sees as 58; the second
# must print no outcome line, remove tobrevin.tmp and leave the data file
# as it was.
# Usage: wine_interrupt.sh TOOL_EXE MAKE_PAIR FOLDER. Exits 77 (skipped)
# when tmux is not installed.
set -u
tool=$1 make_pair=$2 folder=$3
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed (Debian: apt-get install tmux); skipped"
  exit 77
fi
rm -rf "$folder" && mkdir -p "$folder" && cd "$folder" || exit 1
"$make_pair" 4096 >/dev/null || exit 1
mv tobrevin.cnv real.cnv && cp old.dat before.dat
session=tobrevin-interrupt-$$
failures=0
trap 'tmux kill-session -t "$session" 2>/dev/null' EXIT
tmux new-session -d -s "$session" -x 200 -y 50 -c "$folder" "bash --norc --noprofile" || exit 1

# Waits up to 60 s for the pane to show `text`.
wait_for() {
  local i
  for i in $(seq 600); do
    tmux capture-pane -t "$session" -p | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "never saw: $1"
  tmux capture-pane -t "$session" -p
  return 1
}

# Runs the tool in the pane, STEP (typing) after the prompt, Ctrl+C, and
# checks the status it ended with.
run_case() {
  local name=$1 typed=$2
  tmux send-keys -t "$session" "clear; wine '$tool'; echo \"status \$?\"" Enter
  wait_for "Type the name of the data file" || { failures=$((failures + 1)); return; }
  if [ -n "$typed" ]; then
    tmux send-keys -t "$session" "$typed" Enter
    wait_for "$typed" || { failures=$((failures + 1)); return; }
    sleep 1
  fi
  tmux send-keys -t "$session" C-c
  if ! wait_for "status 58"; then
    echo "FAIL $name: the tool did not end with 0xC000013A"
    failures=$((failures + 1))
  fi
  if tmux capture-pane -t "$session" -p | grep -qE "Done!|Cannot|Error|Wrong|Checksum"; then
    echo "FAIL $name: an outcome line was printed"
    failures=$((failures + 1))
  fi
}

run_case "at the prompt" ""

mkfifo tobrevin.cnv
(sleep 5; cat real.cnv) >tobrevin.cnv &
writer=$!
run_case "before the delete" "old.dat"
wait "$writer"
cmp -s old.dat before.dat || { echo "FAIL before the delete: the data file changed"; failures=$((failures + 1)); }
[ ! -e tobrevin.tmp ] || { echo "FAIL before the delete: tobrevin.tmp was left"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "Ctrl+C at the prompt and before the delete: status 0xC000013A"
exit $((failures > 0))

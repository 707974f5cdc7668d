# Helpers for the tests that type at the Windows tool's console under Wine,
# in a terminal that tmux holds; sourced by wine_interrupt.sh and
# wine_typed.sh. Every wait is for what the pane shows or for a file, asked
# again every tenth of a second and bounded at 60 s, far more than a run
# takes on a loaded machine.
# Needs: $session, the tmux session (made by start_session), and fail,
# which counts a failure.

# Starts a tmux session of a plain bash in FOLDER, 200 columns by 50 lines,
# which the EXIT trap that the script sets must kill.
start_session() {
  tmux new-session -d -s "$session" -x 200 -y 50 -c "$1" "bash --norc --noprofile"
}

# Waits up to 60 s, in steps of 0.1 s, for the command "$@" to succeed.
wait_until() {
  local i
  for i in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

pane_shows() { tmux capture-pane -t "$session" -p | grep -qF -- "$1"; }

# Whether the pane shows TEXT as a whole line.
pane_shows_line() { tmux capture-pane -t "$session" -p | grep -qxF -- "$1"; }

# Whether the run has ended: the pane shows the status line that follows
# it (not the command line that asks for it).
run_ended() { tmux capture-pane -t "$session" -p | grep -qE '^status [0-9]+$'; }

# Waits for the pane to show `text`; shows the pane when it never does.
wait_for() {
  wait_until pane_shows "$1" && return 0
  echo "never saw: $1"
  tmux capture-pane -t "$session" -p
  return 1
}

# Whether the pane holds nothing of an earlier run.
pane_is_clear() { ! tmux capture-pane -t "$session" -p | grep -qE "Type the name|^status "; }

# Clears the pane, so that no line of an earlier run is taken for this
# one's, then starts COMMAND there and waits for the prompt.
start_in_pane() {
  tmux send-keys -t "$session" "clear" Enter
  wait_until pane_is_clear || { echo "the pane did not clear"; return 1; }
  tmux send-keys -t "$session" "$1; echo \"status \$?\"" Enter
  wait_for "Type the name of the data file (eg tobrevin.dat):"
}

# Whether the pane shows no outcome line.
no_outcome_line() {
  ! tmux capture-pane -t "$session" -p | grep -qE "Done!|Cannot|Error|Wrong|Checksum"
}

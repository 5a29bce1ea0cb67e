#!/bin/bash
# Display-mode changes the window can live with leave the game running; a change to 24 bits per
# pixel, to 8 bits from another depth, or to less than 640x480 closes the window as the player
# would, and the game ends with 0 about 3 s later. $2 is the helper that sends WM_DISPLAYCHANGE.
source "$(dirname "$0")/../e2e/harness.sh" "$1"
SEND=$(realpath "$2")
start_x

# Tells the game's window the display is now $1 bits per pixel at $2 x $3.
send_mode() { wine "$SEND" "$@" || fail "the helper could not send the mode change $*"; }

note "modes the game lives with"
start_to_title kept
for mode in "16 1024 768" "32 640 480" "32 1280 1024"; do
  send_mode $mode
  (($(window_count) == 1)) || fail "the window went with a change to $mode"
done
grep -q 'display changed to 1280x1024 at 32' "$GAME_DIR/Log.txt" || fail "the game did not see the changes"
press_until Return 5 "title gone after Enter" title_gone
kept_pid=$GAME_PID

for mode in "24 1024 768" "8 1024 768" "32 640 400" "32 600 480"; do
  note "a change to $mode"
  [[ "$mode" == "24 1024 768" ]] || start_to_title "mode-${mode// /-}"
  send_mode $mode
  expect_closed_then_exit "$(now_ms)" "the change to $mode"
  [[ -z "$(cat "$GAME_DIR/stderr.txt")" ]] || fail "the game said: $(cat "$GAME_DIR/stderr.txt")"
  [[ "$GAME_PID" == "$kept_pid" ]] && note "the game that lived with the earlier changes ended too"
done
note "pass"

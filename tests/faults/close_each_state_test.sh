#!/bin/bash
# Closing the window ends the game with status 0 within 3.5 s in every state: on the title,
# while the letter falls, while minimized, while another window has the focus, and during the
# game-over hold. Closed while the game runs, the window goes at once, so no frame can follow;
# closed during the hold, the game-over picture stays as it was until the game ends.
source "$(dirname "$0")/faults_lib.sh" "$@"
start_x

# Closes the window of the game in state $1; checks it goes at once and the game ends with 0.
close_running() {
  local state=$1 closed_ms gone_ms took
  closed_ms=$(now_ms)
  close_window "$WINDOW"
  wait_until 3 "$state: window gone after the close" window_gone "$WINDOW"
  gone_ms=$(($(now_ms) - closed_ms))
  wait_exit "$GAME_PID" 6
  took=$(($(now_ms) - closed_ms))
  [[ "$EXIT_STATUS" == 0 ]] || fail "$state: exit status $EXIT_STATUS"
  ((gone_ms <= 500)) || fail "$state: window still there $gone_ms ms after the close"
  ((took <= 3500)) || fail "$state: ended $took ms after the close"
  note "$state: window gone after $gone_ms ms, exit 0 after $took ms"
}

start_to_title title
close_running title

start_to_title falling
start_play
close_running falling

start_to_title minimized
start_play
# A minimized window shows nothing: the X server's word that it is unmapped is all there is.
minimize_game
close_running minimized

start_to_title unfocused
start_play
focus_other_window
# The letter standing still shows the game has seen the focus go.
wait_until 5 "letter held without the focus" letter_still_for 150
close_running unfocused
kill "$OTHER_PID"

# Untouched, the letter passes the bottom after 531 frames, about 9 s.
start_to_title hold
start_play
wait_over_line 15 hold-over
over=$OVER_SHOT
# A moment inside the 3 s hold, by the clock: the game stops reading events once the
# game-over frame is shown.
wait_until 2 "half a second of the hold" elapsed_since "$OVER_MS" 500
closed_ms=$(now_ms)
close_window "$WINDOW"
# Watched for a second after the close, still inside the hold: nothing may change meanwhile.
wait_until 2 "a second after the close" elapsed_since "$closed_ms" 1000
window_exists "$WINDOW" || fail "the window went with the close during the hold"
after=$(shot hold-after-close)
[[ "$(compare -metric AE "$over" "$after" null: 2>&1)" == 0 ]] || fail "the picture changed after the close during the hold"
wait_exit "$GAME_PID" 6
took=$(($(now_ms) - closed_ms))
[[ "$EXIT_STATUS" == 0 ]] || fail "game-over hold: exit status $EXIT_STATUS"
((took <= 3500)) || fail "game-over hold: ended $took ms after the close"
note "game-over hold: picture unchanged after the close, exit 0 after $took ms"
note "pass"

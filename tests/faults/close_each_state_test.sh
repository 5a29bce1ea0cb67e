#!/bin/bash
# Closing the window ends the game with status 0 within 3.5 s in every state: on the title,
# while the letter falls, while minimized, while another window has the focus, and during the
# game-over hold. Closed while the game runs, the window goes at once, so no frame can follow;
# closed during the hold, the game-over picture stays as it was until the game ends.
source "$(dirname "$0")/faults_lib.sh" "$@"
start_x

# Closes the window, then waits for the game's end; sets CLOSED_MS.
close_and_wait() {
  local state=$1
  CLOSED_MS=$(now_ms)
  close_window "$WINDOW"
  local gone_ms=none
  while window_exists "$WINDOW" && (($(now_ms) - CLOSED_MS < 3000)); do sleep 0.02; done
  window_exists "$WINDOW" || gone_ms=$(($(now_ms) - CLOSED_MS))
  wait_exit "$GAME_PID" 6
  local took=$(($(now_ms) - CLOSED_MS))
  [[ "$EXIT_STATUS" == 0 ]] || fail "$state: exit status $EXIT_STATUS"
  ((took <= 3500)) || fail "$state: ended $took ms after the close"
  note "$state: window gone after $gone_ms ms, exit 0 after $took ms"
  GONE_MS=$gone_ms
}

expect_window_gone_at_once() {
  [[ "$GONE_MS" != none ]] && ((GONE_MS <= 500)) || fail "$1: window still there $GONE_MS ms after the close"
}

start_to_title title
close_and_wait title
expect_window_gone_at_once title

start_to_title falling
start_play
close_and_wait falling
expect_window_gone_at_once falling

start_to_title minimized
start_play
xdotool windowminimize --sync "$WINDOW"
sleep 0.5
close_and_wait minimized
expect_window_gone_at_once minimized

start_to_title unfocused
start_play
xmessage -geometry 200x100+0+0 other >/dev/null 2>&1 &
STARTED_PIDS+=($!)
other_pid=$!
xdotool windowactivate --sync "$(xdotool search --sync --class xmessage | head -1)"
sleep 0.5
close_and_wait unfocused
expect_window_gone_at_once unfocused
kill "$other_pid"

# Untouched, the letter passes the bottom after 531 frames, about 9 s.
start_to_title hold
start_play
for tries in $(seq 150); do
  over=$(shot hold-over)
  (($(count_colour "$over" '#FFFFFF' 640x32+0+200) > 0)) && break
  sleep 0.1
done
(($(count_colour "$over" '#FFFFFF' 640x32+0+200) > 0)) || fail "no game over within 15 s"
sleep 0.5
closed_ms=$(now_ms)
close_window "$WINDOW"
sleep 1
after=$(shot hold-after-close)
[[ "$(compare -metric AE "$over" "$after" null: 2>&1)" == 0 ]] || fail "the picture changed after the close during the hold"
wait_exit "$GAME_PID" 6
took=$(($(now_ms) - closed_ms))
[[ "$EXIT_STATUS" == 0 ]] || fail "game-over hold: exit status $EXIT_STATUS"
((took <= 3500)) || fail "game-over hold: ended $took ms after the close"
note "game-over hold: picture unchanged after the close, exit 0 after $took ms"
note "pass"

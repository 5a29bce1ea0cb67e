#!/bin/bash
# The X server dies mid-game: the game ends within a few seconds, without hanging or spinning.
# Its exit status is reported, not prescribed: Xlib ends a client whose display is gone.
source "$(dirname "$0")/faults_lib.sh" "$@"
start_x
xvfb_pid=${STARTED_PIDS[0]}
start_to_title game
start_play
# Frames are being made when the display goes.
wait_until 5 "letter falling" letter_moved_from "$LETTER_TOP"

ticks_before=$(cpu_ticks "$GAME_PID")
killed_ms=$(now_ms)
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
ticks_last=$ticks_before
# Whether the game has ended; reads its CPU time up to its end.
game_ended() {
  ticks_last=$(cpu_ticks "$GAME_PID" 2>/dev/null || echo "$ticks_last")
  ! kill -0 "$GAME_PID" 2>/dev/null
}
wait_until 10 "the game ended after its display died" game_ended
took=$(($(now_ms) - killed_ms))
wait_exit "$GAME_PID" 1
cpu_ms=$(((ticks_last - ticks_before) * 1000 / $(getconf CLK_TCK)))
note "ended $took ms after the display died, exit status $EXIT_STATUS, ${cpu_ms} ms of CPU meanwhile"
note "stderr: $(tr '\n' '|' <"$GAME_DIR/stderr.txt")"
((took <= 5000)) || fail "took $took ms to end"
# Spinning for the whole wait would cost as much CPU time as wall time.
((cpu_ms <= took / 4 + 50)) || fail "used $cpu_ms ms of CPU in the $took ms before it ended"
note "pass"

#!/bin/bash
# A second copy started while the first runs shows no window, says so on stderr, leaves the
# first copy's Log.txt alone and ends with 0; the first copy plays on.
source "$(dirname "$0")/harness.sh" "$1"
start_x
start_to_title game
first_pid=$GAME_PID
log_before=$(stat -c '%i %s' "$GAME_DIR/Log.txt")

note "second copy"
start_game "$WORK/game"
second_pid=$GAME_PID
said_already_running() { grep -q 'already running' "$GAME_DIR/stderr.txt" 2>/dev/null; }
wait_until 5 "second copy's refusal on stderr" said_already_running
(($(window_count) == 1)) || fail "$(window_count) windows while the second copy runs"
wait_exit "$second_pid" 8
[[ "$EXIT_STATUS" == 0 ]] || fail "second copy ended with $EXIT_STATUS"
grep -q 'already running' "$GAME_DIR/stderr.txt" || fail "second copy's stderr: $(cat "$GAME_DIR/stderr.txt")"
(($(wc -l <"$GAME_DIR/stderr.txt") == 1)) || fail "second copy wrote more than one line: $(cat "$GAME_DIR/stderr.txt")"
[[ "$(stat -c '%i %s' "$GAME_DIR/Log.txt")" == "$log_before" ]] || fail "second copy touched the first copy's Log.txt"

note "first copy plays on"
kill -0 "$first_pid" || fail "first copy ended"
start_play
note "pass"

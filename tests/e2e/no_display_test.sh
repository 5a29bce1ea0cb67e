#!/bin/bash
# Without a display the game says why in one line on stderr and ends with 1.
source "$(dirname "$0")/harness.sh" "$1"
unset DISPLAY
# As in a desktop session: without it, libwayland's probe adds a complaint of its own.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_game "$WORK/game"
wait_exit "$GAME_PID" 8
[[ "$EXIT_STATUS" == 1 ]] || fail "exit status $EXIT_STATUS without a display"
(($(wc -l <"$GAME_DIR/stderr.txt") == 1)) || fail "stderr: $(cat "$GAME_DIR/stderr.txt")"
grep -q '^porukami: .*display' "$GAME_DIR/stderr.txt" || fail "stderr: $(cat "$GAME_DIR/stderr.txt")"
note "pass: $(cat "$GAME_DIR/stderr.txt")"

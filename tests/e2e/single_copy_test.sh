#!/bin/bash
# One copy of the game per user, and only while its window exists. A copy started with a stale
# XDG_RUNTIME_DIR plays; one started with another XDG_RUNTIME_DIR is still refused. Once the
# window is closed, a copy started during the closed one's 3 s pause runs, and the closed copy
# has finished its Log.txt before and writes nothing after. After a game over the window stands
# through the pause, and a copy started then is refused.
source "$(dirname "$0")/harness.sh" "$1"
start_x

said_already_running() { grep -q 'already running' "$1/stderr.txt" 2>/dev/null; }

# Starts a copy in $WORK/$1 with XDG_RUNTIME_DIR=$2 and expects it refused: one stderr line, no
# window of its own, exit 0.
expect_refused() {
  local name=$1 runtime_dir=$2 windows=$(window_count) pid
  XDG_RUNTIME_DIR=$runtime_dir start_game "$WORK/$name"
  pid=$GAME_PID
  wait_until 5 "refusal of the copy with XDG_RUNTIME_DIR=$runtime_dir" said_already_running "$WORK/$name"
  (($(window_count) == windows)) || fail "the refused copy opened a window"
  wait_exit "$pid" 8
  [[ "$EXIT_STATUS" == 0 ]] || fail "the refused copy ended with $EXIT_STATUS"
}

note "stale XDG_RUNTIME_DIR"
XDG_RUNTIME_DIR=/nonexistent start_to_title stale
first_pid=$GAME_PID first_window=$WINDOW
start_play

note "another XDG_RUNTIME_DIR"
mkdir -m 700 "$WORK/other-runtime"
expect_refused other "$WORK/other-runtime"

note "a copy during the closed copy's pause"
xdo windowactivate --sync "$first_window" key alt+F4
wait_until 2 "window gone after Alt+F4" no_window
kill -0 "$first_pid" || fail "the first copy ended at once instead of pausing"
grep -q '^frames presented:' "$WORK/stale/Log.txt" || fail "Log.txt not finished when the window closed"
start_to_title stale
third_pid=$GAME_PID
wait_exit "$first_pid" 8
[[ "$EXIT_STATUS" == 0 ]] || fail "the first copy ended with $EXIT_STATUS"
(($(grep -c '^porukami platform log' "$WORK/stale/Log.txt") == 1)) || fail "two copies wrote to one Log.txt"
! grep -q '^frames presented:' "$WORK/stale/Log.txt" || fail "the closed copy wrote into the new copy's Log.txt"

note "a copy during the game-over pause"
GAME_PID=$third_pid
start_play
game_over_shown() { (($(probe count FFFFFF '640 32 0 200') > 0)); }
wait_until 15 "game-over text" game_over_shown
expect_refused during-game-over "$WORK/other-runtime"
wait_exit "$third_pid" 8
[[ "$EXIT_STATUS" == 0 ]] || fail "the third copy ended with $EXIT_STATUS"
note "pass"

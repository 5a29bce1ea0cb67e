#!/bin/bash
# Five copies started at the same moment: exactly one shows a window, the other four exit 0
# after about 3 s. Once that one is killed with SIGKILL, a new copy starts normally: the lock
# died with it.
source "$(dirname "$0")/faults_lib.sh" "$@"
start_x

pids=()
for copy in 1 2 3 4 5; do
  start_game "$WORK/copy-$copy"
  pids+=("$GAME_PID")
done
started_ms=$(now_ms)
sleep 1.5
windows=$(window_count)
((windows == 1)) || fail "$windows windows with five copies started"

running=()
for copy in 1 2 3 4 5; do
  pid=${pids[copy - 1]}
  if grep -q 'already running' "$WORK/copy-$copy/stderr.txt" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; then
    wait_exit "$pid" 5
    took=$(($(now_ms) - started_ms))
    [[ "$EXIT_STATUS" == 0 ]] || fail "copy $copy ended with $EXIT_STATUS"
    ((took >= 2500 && took <= 5000)) || fail "copy $copy ended after $took ms, not about 3 s"
    note "copy $copy: no window, exit 0 after $took ms: $(cat "$WORK/copy-$copy/stderr.txt")"
  else
    running+=("$copy")
  fi
done
((${#running[@]} == 1)) || fail "copies still running: ${running[*]}"
first=${running[0]}
note "copy $first runs the game"
kill -0 "${pids[first - 1]}" || fail "the first copy ended"

kill -KILL "${pids[first - 1]}"
wait "${pids[first - 1]}" 2>/dev/null
sleep 0.5
start_to_title after-kill
[[ ! -s "$WORK/after-kill/stderr.txt" ]] || fail "the new copy said: $(cat "$WORK/after-kill/stderr.txt")"
close_window "$WINDOW"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "the new copy ended with $EXIT_STATUS"
note "pass: a copy started after the SIGKILL showed its window and ended with 0"

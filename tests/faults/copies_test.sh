#!/bin/bash
# Five copies started at the same moment, each with another XDG_RUNTIME_DIR (none, empty, one
# that does not exist): exactly one shows a window, the other four say so and exit 0 after about
# 3 s, as the lock is one per user. Once that one is killed with SIGKILL, a new copy starts
# normally: the lock died with it.
source "$(dirname "$0")/faults_lib.sh" "$@"
start_x

mkdir -m 700 "$WORK/runtime-a" "$WORK/runtime-b"
runtimes=(- "" /nonexistent/runtime "$WORK/runtime-a" "$WORK/runtime-b")

# Starts copy $1 with XDG_RUNTIME_DIR $2, "-" for none.
start_copy() {
  local saved=${XDG_RUNTIME_DIR-} had=${XDG_RUNTIME_DIR+set}
  if [[ "$2" == - ]]; then unset XDG_RUNTIME_DIR; else export XDG_RUNTIME_DIR=$2; fi
  start_game "$WORK/copy-$1"
  if [[ "$had" == set ]]; then export XDG_RUNTIME_DIR=$saved; else unset XDG_RUNTIME_DIR; fi
}
refused() { grep -q 'already running' "$WORK/copy-$1/stderr.txt" 2>/dev/null; }
refusals() {
  local copy n=0
  for copy in 1 2 3 4 5; do if refused "$copy"; then n=$((n + 1)); fi; done
  echo "$n"
}
# Whether every copy has shown a window or said it is not the one running.
settled() { (($(refusals) + $(window_count) >= 5)); }

pids=()
for copy in 1 2 3 4 5; do
  start_copy "$copy" "${runtimes[copy - 1]}"
  pids+=("$GAME_PID")
done
started_ms=$(now_ms)
wait_until 10 "five copies each showing a window or refused" settled
windows=$(window_count)
((windows == 1)) || fail "$windows windows with five copies started"
wait_window

first=
for copy in 1 2 3 4 5; do
  refused "$copy" || first=$copy
done
[[ -n "$first" ]] || fail "all five copies refused"
window_pid=$(xprop -id "$WINDOW" _NET_WM_PID | sed 's/.*= //')
[[ "$window_pid" == "${pids[first - 1]}" ]] || fail "the window is process $window_pid's, not that of copy $first"
note "copy $first (XDG_RUNTIME_DIR '${runtimes[first - 1]}') runs the game"
for copy in 1 2 3 4 5; do
  ((copy != first)) || continue
  wait_exit "${pids[copy - 1]}" 5
  took=$(($(now_ms) - started_ms))
  [[ "$EXIT_STATUS" == 0 ]] || fail "copy $copy ended with $EXIT_STATUS"
  ((took >= 2500 && took <= 5000)) || fail "copy $copy ended after $took ms, not about 3 s"
  (($(wc -l <"$WORK/copy-$copy/stderr.txt") == 1)) || fail "copy $copy said: $(cat "$WORK/copy-$copy/stderr.txt")"
  note "copy $copy: no window, exit 0 after $took ms: $(cat "$WORK/copy-$copy/stderr.txt")"
done
kill -0 "${pids[first - 1]}" 2>/dev/null || fail "the running copy ended"

note "SIGKILL"
kill -KILL "${pids[first - 1]}"
wait "${pids[first - 1]}" 2>/dev/null
wait_until 5 "the killed copy's window gone" no_window
start_to_title after-kill
[[ ! -s "$WORK/after-kill/stderr.txt" ]] || fail "the new copy said: $(cat "$WORK/after-kill/stderr.txt")"
note "a copy started after the SIGKILL shows its window"
close_window "$WINDOW"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "the new copy ended with $EXIT_STATUS"
note "pass"

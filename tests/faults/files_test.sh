#!/bin/bash
# The game touches no file but its own "Log.txt" (and its lock in /tmp): the working directory
# holds only that file afterwards; a planted "Log.txt" symbolic link leaves its target byte for
# byte unchanged; in a directory it cannot write to, the game still runs; and a link planted
# where the lock goes is not followed.
source "$(dirname "$0")/faults_lib.sh" "$@"
start_x

# Runs one game in directory $1 from its title to a close, then checks its status.
play_and_close() {
  start_to_title "$1"
  close_window "$WINDOW"
  wait_exit "$GAME_PID" 6
  [[ "$EXIT_STATUS" == 0 ]] || fail "$1: exit status $EXIT_STATUS"
}

# The harness keeps the game's stdout and stderr in the working directory; the game runs in a
# directory of its own below it so that those are not counted.
mkdir -p "$WORK/plain/run"
(cd "$WORK/plain/run" && exec "$GAME" >"$WORK/plain/stdout.txt" 2>"$WORK/plain/stderr.txt") &
GAME_PID=$!
STARTED_PIDS+=("$GAME_PID")
GAME_DIR=$WORK/plain
wait_window
wait_for_colour 5 plain-title '#FFFFFF' >/dev/null
close_window "$WINDOW"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS"
left=$(cd "$WORK/plain/run" && ls -A)
[[ "$left" == Log.txt ]] || fail "the working directory holds: $left"
[[ -f "$WORK/plain/run/Log.txt" && ! -L "$WORK/plain/run/Log.txt" ]] || fail "Log.txt is not a plain file"
note "working directory afterwards: $left"

note "a planted Log.txt link"
mkdir -p "$WORK/linked"
head -c 4096 /dev/urandom >"$WORK/target"
cp "$WORK/target" "$WORK/target.orig"
ln -s "$WORK/target" "$WORK/linked/Log.txt"
play_and_close linked
cmp -s "$WORK/target" "$WORK/target.orig" || fail "the link's target changed"
[[ ! -L "$WORK/linked/Log.txt" ]] || note "the link is still there (the game kept no log)"
note "target unchanged"

note "an unwritable working directory"
mkdir -p "$WORK/readonly" "$WORK/readonly-out"
GAME_DIR=$WORK/readonly-out
if ((EUID == 0)); then
  # Root writes anywhere: run the game as nobody instead, in a directory only root may write.
  # Its lock is nobody's own, in /tmp.
  chmod 755 "$WORK" "$WORK/readonly"
  (cd "$WORK/readonly" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME=/nonexistent "$GAME" >"$GAME_DIR/stdout.txt" 2>"$GAME_DIR/stderr.txt") &
else
  chmod 555 "$WORK/readonly"
  (cd "$WORK/readonly" && exec "$GAME" >"$GAME_DIR/stdout.txt" 2>"$GAME_DIR/stderr.txt") &
fi
GAME_PID=$!
STARTED_PIDS+=("$GAME_PID")
wait_window
wait_for_colour 5 readonly-title '#FFFFFF' >/dev/null
start_play
close_window "$WINDOW"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS in an unwritable directory: $(cat "$GAME_DIR/stderr.txt")"
[[ -z "$(ls -A "$WORK/readonly")" ]] || fail "something was written: $(ls -A "$WORK/readonly")"

note "a link planted where the lock goes"
# /tmp is everyone's: another user can put a link at the lock's path, pointing where a file of
# the player's would do harm. No file may appear there; without its lock the game does not start.
as=()
if ((EUID == 0)); then as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/nonexistent); fi
lock=/tmp/porukami-$(${as[@]+"${as[@]}"} id -u).lock
rm -f "$lock"
ln -s "$WORK/lock-target" "$lock"
# The link goes whatever the outcome, or the next game of that user would not start.
trap 'status=$?; rm -f "$lock"; (exit "$status"); cleanup' EXIT
GAME_DIR=$WORK/lock-link
mkdir -p "$GAME_DIR"
(cd "$GAME_DIR" && exec ${as[@]+"${as[@]}"} "$GAME" >stdout.txt 2>stderr.txt) &
GAME_PID=$!
STARTED_PIDS+=("$GAME_PID")
ended_without_window() {
  (($(window_count) == 0)) || fail "a window showed with the lock's path taken by a link"
  ! kill -0 "$GAME_PID" 2>/dev/null
}
wait_until 8 "the game ended" ended_without_window
wait_exit "$GAME_PID" 1
[[ ! -e "$WORK/lock-target" ]] || fail "the game followed the link: $WORK/lock-target was made"
[[ "$EXIT_STATUS" == 1 ]] || fail "exit status $EXIT_STATUS with the lock's path taken by a link"
(($(wc -l <"$GAME_DIR/stderr.txt") == 1)) && grep -q lock "$GAME_DIR/stderr.txt" ||
  fail "stderr: $(cat "$GAME_DIR/stderr.txt")"
note "link not followed; status 1, stderr: $(cat "$GAME_DIR/stderr.txt")"
note "pass"

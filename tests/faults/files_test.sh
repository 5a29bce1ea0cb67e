#!/bin/bash
# The game touches no file but its own "Log.txt" (and its lock in /tmp): the working directory
# holds only that file afterwards; a planted "Log.txt" symbolic link leaves its target byte for
# byte unchanged; and in a directory it cannot write to, the game still runs.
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
note "pass"

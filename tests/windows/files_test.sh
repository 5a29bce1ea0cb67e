#!/bin/bash
# The Windows game writes only its own Log.txt. A planted Log.txt that is a link to a file
# leaves that file byte for byte as it was; one that links to a folder leaves the folder as it
# was, and the game plays without a log; so it does in a folder it cannot write to.
source "$(dirname "$0")/../e2e/harness.sh" "$1"
start_x

# Runs one game in directory $1 from its title into play, by Enter key $2, and closes it.
play_and_close() {
  start_to_title "$1"
  press_until "$2" 5 "title gone after $2" title_gone
  xdotool key alt+F4
  expect_closed_then_exit "$(now_ms)" "Alt+F4 in $1"
}

note "a plain run, closed on the title"
start_to_title plain
wmctrl -i -c "$WINDOW"
expect_closed_then_exit "$(now_ms)" "Close on the title"
# The harness keeps stdout and stderr in the game's directory; only Log.txt may join them.
left=$(cd "$WORK/plain" && ls -A | grep -vx 'stdout.txt\|stderr.txt')
[[ "$left" == Log.txt && -f "$WORK/plain/Log.txt" && ! -L "$WORK/plain/Log.txt" ]] || fail "the game left: $left"

note "Log.txt linked to a file"
head -c 4096 /dev/urandom >"$WORK/target"
cp "$WORK/target" "$WORK/target.orig"
mkdir -p "$WORK/linked"
ln -s "$WORK/target" "$WORK/linked/Log.txt"
# The keypad Enter starts play as the main one does.
play_and_close linked KP_Enter
cmp -s "$WORK/target" "$WORK/target.orig" || fail "the link's target changed"
[[ -L "$WORK/linked/Log.txt" ]] || fail "the planted link was taken away"

note "Log.txt linked to a folder"
mkdir -p "$WORK/folder" "$WORK/dir-linked"
echo kept >"$WORK/folder/kept.txt"
ln -s "$WORK/folder" "$WORK/dir-linked/Log.txt"
play_and_close dir-linked Return
[[ "$(ls -A "$WORK/folder")" == kept.txt && "$(cat "$WORK/folder/kept.txt")" == kept ]] ||
  fail "the linked folder changed: $(ls -A "$WORK/folder")"
note "a read-only folder"
# Root writes anywhere, so the folder is mounted read-only for the game alone, and for the Wine
# server it starts, which creates the files its programs ask for.
if unshare -m true 2>/dev/null; then
  dir=$WORK/readonly
  mkdir -p "$dir"
  use_wine_prefix
  wineserver -k 2>/dev/null
  wineserver -w
  (cd "$dir" && exec unshare -m sh -c 'mount --bind -o ro "$0" "$0" && cd "$0" && exec wine "$1"' "$dir" "$GAME" \
    >"$WORK/readonly-stdout.txt" 2>"$WORK/readonly-stderr.txt") &
  GAME_PID=$!
  STARTED_PIDS+=("$GAME_PID")
  GAME_DIR=$dir
  wait_window
  wait_for_colour 5 readonly-title '#FFFFFF' >/dev/null
  press_until Return 5 "title gone after Enter" title_gone
  xdotool key alt+F4
  expect_closed_then_exit "$(now_ms)" "Alt+F4 in the read-only folder"
  [[ -z "$(ls -A "$dir")" ]] || fail "something was written: $(ls -A "$dir")"
else
  note "no mount namespace here: the read-only folder is left out"
fi
note "pass"

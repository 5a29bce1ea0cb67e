#!/bin/bash
# The Windows game writes only its own Log.txt. A planted Log.txt that is a link to a file
# leaves that file byte for byte as it was; one that links to a folder leaves the folder as it
# was, and the game plays without a log.
source "$(dirname "$0")/../e2e/harness.sh" "$1"
start_x

# Runs one game in directory $1 from its title into play and closes it.
play_and_close() {
  start_to_title "$1"
  press_until Return 5 "title gone after Enter" title_gone
  xdotool key alt+F4
  expect_closed_then_exit "$(now_ms)" "Alt+F4 in $1"
}

note "a plain run"
# The harness keeps stdout and stderr in the game's directory; only Log.txt may join them.
play_and_close plain
left=$(cd "$WORK/plain" && ls -A | grep -vx 'stdout.txt\|stderr.txt')
[[ "$left" == Log.txt && -f "$WORK/plain/Log.txt" && ! -L "$WORK/plain/Log.txt" ]] || fail "the game left: $left"

note "Log.txt linked to a file"
head -c 4096 /dev/urandom >"$WORK/target"
cp "$WORK/target" "$WORK/target.orig"
mkdir -p "$WORK/linked"
ln -s "$WORK/target" "$WORK/linked/Log.txt"
play_and_close linked
cmp -s "$WORK/target" "$WORK/target.orig" || fail "the link's target changed"
grep -q '^frames presented:' "$WORK/linked/Log.txt" 2>/dev/null && [[ ! -L "$WORK/linked/Log.txt" ]] ||
  note "no log of its own beside the link"

note "Log.txt linked to a folder"
mkdir -p "$WORK/folder" "$WORK/dir-linked"
echo kept >"$WORK/folder/kept.txt"
ln -s "$WORK/folder" "$WORK/dir-linked/Log.txt"
play_and_close dir-linked
[[ "$(ls -A "$WORK/folder")" == kept.txt && "$(cat "$WORK/folder/kept.txt")" == kept ]] ||
  fail "the linked folder changed: $(ls -A "$WORK/folder")"
note "pass"

#!/bin/bash
# Minimizing the window, or switching to another window, holds the falling letter in place;
# it falls on from there once the game's window is active again.
source "$(dirname "$0")/harness.sh" "$1"
start_x
start_to_title game
start_play
sleep 0.5

# Runs "$@" to take the focus away for 3 s, then gives it back; fails if the letter fell on
# meanwhile (3 s of falling would be 180 px) or does not fall on afterwards.
expect_pause() {
  local what=$1
  shift
  letter_top "$what-before"
  local before=$LETTER_TOP
  "$@"
  sleep 3
  xdotool windowactivate --sync "$WINDOW" 2>/dev/null
  sleep 0.3
  letter_top "$what-after"
  local after=$LETTER_TOP
  [[ "$before" != none && "$after" != none ]] || fail "letter not in view around the $what"
  note "$what: letter at y=$before before, y=$after after"
  ((after - before < 60)) || fail "letter fell $((after - before)) px during the $what"
  sleep 1
  letter_top "$what-resumed"
  ((LETTER_TOP - after >= 40)) || fail "letter did not fall on after the $what ($after to $LETTER_TOP)"
}

minimize() {
  xdotool windowminimize --sync "$WINDOW"
}
focus_other_window() {
  xmessage -geometry 200x100+0+0 other >/dev/null 2>&1 &
  STARTED_PIDS+=($!)
  OTHER_PID=$!
  sleep 0.5
  xdotool windowactivate --sync "$(xdotool search --sync --class xmessage | head -1)"
}

expect_pause minimize minimize
expect_pause "switch to another window" focus_other_window
kill "$OTHER_PID"
note "pass"

#!/bin/bash
# Minimizing the window, or switching to another window, holds the falling letter in place;
# it falls on from there once the game's window is active again.
source "$(dirname "$0")/harness.sh" "$1"
start_x
start_to_title game
start_play

# Runs "$@" to take the focus away, keeps it away for 2 s, gives it back; fails if the letter fell
# on meanwhile or does not fall on afterwards. The letter may move only while the window is
# active, at one pixel a frame: at most 63 px/s (60 Hz and 5 %) of the time outside the 2 s, and
# the few frames the game may take to see the focus change.
expect_pause() {
  local what=$1 visible=$2 before before_ms away_ms held after
  shift 2
  letter_top "$what-before"
  before=$LETTER_TOP before_ms=$SHOT_MS
  [[ "$before" != none ]] || fail "letter not in view before the $what"
  "$@"
  wait_until 5 "game window inactive after the $what" game_inactive
  away_ms=$(now_ms)
  if [[ "$visible" == visible ]]; then
    letter_top "$what-held"
    held=$LETTER_TOP
  fi
  wait_until 5 "2 s of the $what" elapsed_since "$away_ms" 2000
  if [[ "$visible" == visible ]]; then
    letter_top "$what-held-later"
    [[ "$LETTER_TOP" == "$held" ]] || fail "letter moved from y=$held to y=$LETTER_TOP during the $what"
  fi
  timeout 10 xdotool windowactivate --sync "$WINDOW" 2>/dev/null
  wait_until 5 "letter in view after the $what" letter_in_view
  after=$LETTER_TOP
  shot "$what-after" >/dev/null
  local allowed=$(((SHOT_MS - before_ms - 2000) * 63 / 1000 + 5))
  note "$what: letter at y=$before before, y=$after after (at most $allowed px allowed)"
  ((after - before <= allowed)) || fail "letter fell $((after - before)) px around the $what, more than $allowed"
  wait_until 5 "letter falling on after the $what" letter_moved_from "$after"
}

game_inactive() { [[ "$(xdotool getactivewindow 2>/dev/null)" != "$WINDOW" ]]; }
minimize() { xdo windowminimize --sync "$WINDOW"; }
focus_other_window() {
  xmessage -geometry 200x100+0+0 other >/dev/null 2>&1 &
  STARTED_PIDS+=($!)
  OTHER_PID=$!
  local other
  other=$(xdo search --sync --class xmessage | head -1)
  xdo windowactivate --sync "$other"
}

expect_pause minimize hidden minimize
expect_pause "switch to another window" visible focus_other_window
kill "$OTHER_PID"
note "pass"

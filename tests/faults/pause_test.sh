#!/bin/bash
# While minimized or without the focus the game stands still: the letter keeps its place, the
# process uses next to no CPU, and play goes on from there once the window is active again.
# A key held when the focus goes, and released elsewhere, is not still "down" afterwards.
source "$(dirname "$0")/faults_lib.sh" "$@"
start_x

# CPU use of the game over $1 seconds, in tenths of a per cent of one core.
cpu_permille_over() {
  local before after
  before=$(cpu_ticks "$GAME_PID")
  sleep "$1"
  after=$(cpu_ticks "$GAME_PID")
  echo $(((after - before) * 1000 / ($(getconf CLK_TCK) * $1)))
}

# $1 tenths of a per cent as "N.N%".
percent() { echo "$(($1 / 10)).$(($1 % 10))%"; }

focus_other_window() {
  xmessage -geometry 200x100+0+0 other >/dev/null 2>&1 &
  STARTED_PIDS+=($!)
  OTHER_PID=$!
  xdotool windowactivate --sync "$(xdotool search --sync --class xmessage | head -1)"
}

# Left edge of the green letter in a fresh capture named $1, or "none".
letter_left() {
  local box
  box=$(box_of "$(shot "$1")" '#00FF00')
  if [[ "$box" == none ]]; then echo none; else echo "$box" | awk '{ print $3 }'; fi
}

start_seeded_game "$WORK/game" 1234567
wait_window
wait_for_colour 5 title '#FFFFFF' >/dev/null
first=$(letter_key 0)

note "key $first held on the title while the focus goes, released in the other window"
xdotool keydown "$first"
sleep 0.2
focus_other_window
xdotool keyup "$first"
cpu=$(cpu_permille_over 4)
note "title without the focus: $(percent "$cpu") CPU"
((cpu <= 30)) || fail "$(percent "$cpu") CPU while waiting without the focus"
kill "$OTHER_PID"
xdotool windowactivate --sync "$WINDOW"
sleep 0.3

start_play
sleep 1
note "play: $(percent "$(cpu_permille_over 2)") CPU"
left=$(letter_left first-letter)
x=$(letter_x 0)
[[ "$left" != none ]] && ((left >= x && left <= x + 16)) || fail "first letter at x=$left, not at the seeded x=$x"

expect_pause() {
  local what=$1 before after cpu
  shift
  letter_top "$what-before"
  before=$LETTER_TOP
  local before_ms=$SHOT_MS
  "$@"
  local paused_ms=$(now_ms)
  cpu=$(cpu_permille_over 4)
  local resumed_ms=$(now_ms)
  xdotool windowactivate --sync "$WINDOW" 2>/dev/null
  # The picture comes back with the first frame after the pause.
  local tries
  for tries in $(seq 20); do
    letter_top "$what-after"
    [[ "$LETTER_TOP" != none ]] && break
    sleep 0.05
  done
  after=$LETTER_TOP
  [[ "$before" != none && "$after" != none ]] || fail "letter not in view around the $what"
  local active_ms=$((paused_ms - before_ms + SHOT_MS - resumed_ms))
  note "$what: letter at y=$before before, y=$after after; active ${active_ms} ms of the $((SHOT_MS - before_ms)) ms between the captures; $(percent "$cpu") CPU while inactive"
  # At 60 px/s the 4 s away would be 240 px; only the moments around the switches may count.
  ((after - before >= 0 && after - before <= active_ms * 60 / 1000 + 10)) ||
    fail "letter moved $((after - before)) px during the $what"
  ((cpu <= 30)) || fail "$(percent "$cpu") CPU during the $what"
  sleep 0.5
  letter_top "$what-resumed"
  ((LETTER_TOP - after >= 20)) || fail "letter did not fall on after the $what ($after to $LETTER_TOP)"
}

expect_pause minimize xdotool windowminimize --sync "$WINDOW"
expect_pause "focus loss" focus_other_window
kill "$OTHER_PID"
xdotool windowactivate --sync "$WINDOW"

note "typing $first now must hit it: the key was released while the focus was away"
press "$first"
sleep 0.2
left=$(letter_left after-hit)
x=$(letter_x 1)
letter_top after-hit-top
[[ "$left" == none ]] || ((left >= x && left <= x + 16 && LETTER_TOP < 20)) ||
  fail "$first was not hit: a letter still at x=$left y=$LETTER_TOP"
close_window "$WINDOW"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS"
note "pass"

#!/bin/bash
# While minimized or without the focus the game stands still: the letter keeps its place, the
# process uses next to no CPU, and play goes on from there once the window is active again.
# A key held when the focus goes, and released elsewhere, is not still "down" afterwards.
source "$(dirname "$0")/faults_lib.sh" "$@"
start_x

# CPU use of the game over $1 seconds, in tenths of a per cent of one core. The sleep is the
# observation window.
cpu_permille_over() {
  local before after
  before=$(cpu_ticks "$GAME_PID")
  sleep "$1"
  after=$(cpu_ticks "$GAME_PID")
  echo $(((after - before) * 1000 / ($(getconf CLK_TCK) * $1)))
}

# $1 tenths of a per cent as "N.N%".
percent() { echo "$(($1 / 10)).$(($1 % 10))%"; }

start_seeded_game "$WORK/game" 1234567
wait_window
wait_for_colour 5 title '#FFFFFF' >/dev/null
first=$(letter_key 0) second=$(letter_key 1)
[[ "$first" != "$second" ]] || fail "the seed gives $first twice: the held key would hit"

note "the title without the focus"
focus_other_window
cpu=$(cpu_permille_over 4)
note "title without the focus: $(percent "$cpu") CPU"
((cpu <= 30)) || fail "$(percent "$cpu") CPU while waiting without the focus"
kill "$OTHER_PID"
activate_game
wait_until 5 "title shown again" title_shown

start_play
note "play: $(percent "$(cpu_permille_over 2)") CPU"
letter_top first-letter
expect_seeded_letter 0

# Each pause: the letter's place before and after, and the time the window was active between
# those readings. Checked against the game's frame rate once it has ended.
PAUSES=()
# Runs "$@" to take the focus away; the game is to stand still for the 4 s that CPU use is
# measured over, then fall on once its window is active again.
expect_pause() {
  local what=$1 before before_ms paused_ms resumed_ms after cpu held=none
  shift
  letter_top "$what-before"
  before=$LETTER_TOP before_ms=$SHOT_MS
  [[ "$before" != none ]] || fail "letter not in view before the $what"
  "$@"
  paused_ms=$(now_ms)
  if [[ "$(xwininfo -id "$WINDOW" | awk '/Map State/ { print $3 }')" == IsViewable ]]; then
    # The letter standing still shows the game has seen the focus go.
    wait_until 5 "letter held during the $what" letter_still_for 150
    held=$LETTER_TOP
  fi
  cpu=$(cpu_permille_over 4)
  if [[ "$held" != none ]]; then
    letter_top "$what-held"
    [[ "$LETTER_TOP" == "$held" ]] || fail "letter moved from y=$held to y=$LETTER_TOP during the $what"
  fi
  resumed_ms=$(now_ms)
  activate_game
  # The picture comes back with the first frame after the pause.
  wait_until 5 "letter in view after the $what" letter_in_view
  shot "$what-after" >/dev/null
  after=$LETTER_TOP
  PAUSES+=("$what|$before|$after|$((paused_ms - before_ms + SHOT_MS - resumed_ms))")
  note "$what: letter at y=$before before, y=$after after, $(percent "$cpu") CPU while inactive"
  ((after >= before)) || fail "letter moved up during the $what"
  ((cpu <= 30)) || fail "$(percent "$cpu") CPU during the $what"
  wait_until 5 "letter falling on after the $what" letter_below $((after + 20))
}

expect_pause minimize minimize_game

note "key $second held while the focus goes, released in the other window"
# Held until the game has seen it down; not letter 0's key, it changes nothing on the screen.
xdotool keydown "$second"
wait_two_frames
release_elsewhere() {
  focus_other_window
  xdotool keyup "$second"
}
expect_pause "focus loss" release_elsewhere
kill "$OTHER_PID"
activate_game

note "typing $first, then $second: each must hit, as $second was released while the focus was away"
type_seeded_letter 0
wait_until 10 "letter 1 ($second) well in view" letter_below 60
type_seeded_letter 1
close_window "$WINDOW"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS"

# The letter falls a pixel a frame, and the game shows at most one frame per pacing period:
# only the moments around the switches, when the window was active, may count, and the few
# frames the game takes to see a focus change.
fps=$(paced_fps "$GAME_DIR")
[[ -n "$fps" ]] || fail "Log.txt lacks the pacing"
for pause in "${PAUSES[@]}"; do
  IFS='|' read -r what before after active_ms <<<"$pause"
  allowed=$(awk -v ms="$active_ms" -v f="$fps" 'BEGIN { printf "%d", ms * f / 1000 + 5 }')
  note "$what: active ${active_ms} ms of it, at $fps frames a second at most $allowed px"
  ((after - before <= allowed)) || fail "letter fell $((after - before)) px around the $what, more than $allowed"
done
note "pass"

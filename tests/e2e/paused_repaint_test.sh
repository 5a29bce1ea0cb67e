#!/bin/bash
# While the game is paused behind another window's focus, a window that covers part of it and
# goes away leaves the picture as it was: the game repaints what was uncovered without taking a
# step, and the letter falls on from its place once the game is active again.
source "$(dirname "$0")/harness.sh" "$1"
start_x
start_to_title game
start_play

same_picture() { [[ "$(compare -metric AE "$1" "$(shot "$2")" null: 2>&1)" == 0 ]]; }
game_inactive() { [[ "$(xdotool getactivewindow 2>/dev/null)" != "$WINDOW" ]]; }
# The letter stays put for six frames.
letter_held() {
  letter_top
  local first=$LETTER_TOP
  sleep 0.1
  letter_top
  [[ "$first" != none && "$LETTER_TOP" == "$first" ]]
}
letter_hidden() { (($(probe count 00FF00) == 0)); }
xmessage_count() { xdotool search --onlyvisible --class xmessage 2>/dev/null | wc -l; }
xmessages_shown() { (($(xmessage_count) == $1)); }

xmessage -geometry 200x100+0+0 other >/dev/null 2>&1 &
STARTED_PIDS+=($!)
wait_until 5 "other window shown" xmessages_shown 1
xdo windowactivate --sync "$(xdotool search --onlyvisible --class xmessage | head -1)"
wait_until 5 "game window inactive" game_inactive
wait_until 5 "letter held" letter_held
before=$(shot before)
read -r _ _ letter_left letter_top <<<"$LETTER_BOX"
note "paused with the letter at x=$letter_left y=$letter_top"

# Over the letter and a good part of the black around it.
ax=${WINDOW_AT#+}
ay=${ax#*+}
ax=${ax%%+*}
xmessage -geometry "200x150+$((ax + letter_left - 80))+$((ay + letter_top - 40))" cover >/dev/null 2>&1 &
cover_pid=$!
STARTED_PIDS+=("$cover_pid")
wait_until 5 "cover shown" xmessages_shown 2
wait_until 5 "letter covered" letter_hidden
shot covered >/dev/null
kill "$cover_pid"
wait_until 5 "cover gone" xmessages_shown 1
game_inactive || fail "the game became active when the cover went"
wait_until 3 "uncovered picture as before" same_picture "$before" uncovered

xdo windowactivate --sync "$WINDOW"
wait_until 3 "letter falling on" letter_below $((letter_top + 10))
note "pass"

#!/bin/bash
# A whole game twice. First untouched: Enter starts play, the green letter falls one pixel per
# frame at the frame rate the game reports (60 px/s), passes the bottom, the game-over text shows
# with score 0, holds about three seconds and the game ends with 0. Then with letters typed until
# one hits: the score is not 0.
source "$(dirname "$0")/harness.sh" "$1"
start_x

# The game-over capture of a game, once its text shows; sets OVER_MS to when it appeared.
wait_game_over() {
  wait_until 15 "game-over text" game_over_shown
  OVER_MS=$(now_ms)
  OVER_SHOT=$(shot "$1")
}
game_over_shown() { (($(probe count FFFFFF '640 32 0 200') > 0)); }

note "untouched game"
start_to_title missed
start_play
play=$(shot play)
only_colours "$play" '#000000' '#00FF00'
letter_top fall-1
first=$LETTER_TOP first_ms=$SHOT_MS
[[ "$first" != none ]] || fail "letter not visible while falling"
# Far enough for the reading's few milliseconds to matter little, before the letter leaves.
wait_until 10 "letter fallen 240 px" letter_below $((first + 240))
second=$LETTER_TOP second_ms=$SHOT_MS
rate=$(((second - first) * 100000 / (second_ms - first_ms)))
note "falls at $((rate / 100)).$((rate % 100)) px/s"

wait_game_over missed-over
only_colours "$OVER_SHOT" '#000000' '#FFFFFF'
read -r w h left top <<<"$(box_of "$(convert "$OVER_SHOT" -crop 640x48+0+192 +repage "$WORK/over-line.png" && echo "$WORK/over-line.png")" '#FFFFFF')"
((left >= 150 && left <= 154 && top + 192 >= 200 && top + 192 + h <= 232)) ||
  fail "game-over text at x=$left y=$((top + 192)), not in the box at (150, 200)"
# At speed 1 the letter was last drawn with its top edge at 480, just past the bottom edge.
(($(count_colour "$OVER_SHOT" '#00FF00') == 0)) || fail "letter still in view at game over"
(($(count_colour "$OVER_SHOT" '#FFFFFF') == $(count_colour "$OVER_SHOT" '#FFFFFF' 640x32+0+200))) ||
  fail "white pixels outside the game-over line"
# Well inside the three seconds, by the clock: the picture is to stand still meanwhile.
wait_until 2 "a second of the pause" elapsed_since "$OVER_MS" 1000
held=$(shot missed-held)
[[ "$(compare -metric AE "$OVER_SHOT" "$held" null: 2>&1)" == 0 ]] || fail "game-over picture changed during the pause"
wait_exit "$GAME_PID" 6
took=$(($(now_ms) - OVER_MS))
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS after game over"
((took >= 2300 && took <= 4500)) || fail "ended $took ms after game over, not about 3 s"
# One pixel a frame: the rate seen on the screen is the frame rate the game measured itself.
fps=$(reported_fps "$GAME_DIR")
[[ -n "$fps" ]] || fail "Log.txt lacks the frame statistics"
note "the game reports $fps frames a second"
awk -v r="$rate" -v f="$fps" 'BEGIN { r /= 100; exit !(r > f * 0.97 && r < f * 1.03 && f > 57 && f < 63) }' ||
  fail "letter falls at $((rate / 100)) px/s where the game shows $fps frames a second (60 expected)"
convert "$OVER_SHOT" -crop 640x32+0+200 +repage "$WORK/score-0.png"

note "letters typed"
start_to_title typed
start_play
type_until_hit
note "$HIT_KEY hit"
wait_game_over typed-over
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS after the second game"
convert "$OVER_SHOT" -crop 640x32+0+200 +repage "$WORK/score-typed.png"
# "GAME OVER   score:" is the same 18 half-width characters; only the number differs.
prefix_diff=$(compare -metric AE "$WORK/score-0.png[288x32+150+0]" "$WORK/score-typed.png[288x32+150+0]" null: 2>&1)
[[ "$prefix_diff" == 0 ]] || fail "game-over text differs before the score ($prefix_diff pixels)"
number_diff=$(compare -metric AE "$WORK/score-0.png[202x32+438+0]" "$WORK/score-typed.png[202x32+438+0]" null: 2>&1)
[[ "$number_diff" != 0 ]] || fail "score still 0 after a hit"
note "pass"

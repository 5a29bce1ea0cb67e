#!/bin/bash
# A whole game twice. First untouched: Enter starts play, the green letter falls one pixel per
# refresh (about 60 px/s), passes the bottom, the game-over text shows with score 0, holds about
# three seconds and the game ends with 0. Then with every letter typed: the score is not 0.
source "$(dirname "$0")/harness.sh" "$1"
start_x

# The game-over capture of a game, once its text shows; sets OVER_MS to when it appeared.
wait_game_over() {
  local name=$1 start file
  start=$(now_ms)
  while (($(now_ms) - start < 15000)); do
    file=$(shot "$name")
    if (($(count_colour "$file" '#FFFFFF' 640x32+0+200) > 0)); then
      OVER_MS=$(now_ms)
      OVER_SHOT=$file
      return
    fi
    sleep 0.05
  done
  fail "no game-over text within 15 s"
}

note "untouched game"
start_to_title missed
start_play
play=$(shot play)
only_colours "$play" '#000000' '#00FF00'
letter_top fall-1
first=$LETTER_TOP first_ms=$SHOT_MS
sleep 3
letter_top fall-2
second=$LETTER_TOP second_ms=$SHOT_MS
[[ "$first" != none && "$second" != none ]] || fail "letter not visible while falling"
rate=$(((second - first) * 1000 / (second_ms - first_ms)))
note "falls at $rate px/s"
((rate >= 54 && rate <= 66)) || fail "letter falls at $rate px/s, not one pixel per 60 Hz frame"

wait_game_over missed-over
only_colours "$OVER_SHOT" '#000000' '#FFFFFF'
read -r w h left top <<<"$(box_of "$(convert "$OVER_SHOT" -crop 640x48+0+192 +repage "$WORK/over-line.png" && echo "$WORK/over-line.png")" '#FFFFFF')"
((left >= 150 && left <= 154 && top + 192 >= 200 && top + 192 + h <= 232)) ||
  fail "game-over text at x=$left y=$((top + 192)), not in the box at (150, 200)"
# At speed 1 the letter was last drawn with its top edge at 480, just past the bottom edge.
(($(count_colour "$OVER_SHOT" '#00FF00') == 0)) || fail "letter still in view at game over"
(($(count_colour "$OVER_SHOT" '#FFFFFF') == $(count_colour "$OVER_SHOT" '#FFFFFF' 640x32+0+200))) ||
  fail "white pixels outside the game-over line"
sleep 1
held=$(shot missed-held)
[[ "$(compare -metric AE "$OVER_SHOT" "$held" null: 2>&1)" == 0 ]] || fail "game-over picture changed during the pause"
wait_exit "$GAME_PID" 6
took=$(($(now_ms) - OVER_MS))
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS after game over"
((took >= 2300 && took <= 4500)) || fail "ended $took ms after game over, not about 3 s"
convert "$OVER_SHOT" -crop 640x32+0+200 +repage "$WORK/score-0.png"

note "every letter typed"
start_to_title typed
start_play
for letter in a b c d e f g h i j k l m n o p q r s t u v w x y z; do
  press "$letter"
  sleep 0.03
done
wait_game_over typed-over
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS after the second game"
convert "$OVER_SHOT" -crop 640x32+0+200 +repage "$WORK/score-typed.png"
# "GAME OVER   score:" is the same 18 half-width characters; only the number differs.
prefix_diff=$(compare -metric AE "$WORK/score-0.png[288x32+150+0]" "$WORK/score-typed.png[288x32+150+0]" null: 2>&1)
[[ "$prefix_diff" == 0 ]] || fail "game-over text differs before the score ($prefix_diff pixels)"
number_diff=$(compare -metric AE "$WORK/score-0.png[202x32+438+0]" "$WORK/score-typed.png[202x32+438+0]" null: 2>&1)
[[ "$number_diff" != 0 ]] || fail "score still 0 after typing every letter"
note "pass"

#!/bin/bash
# Another client, or a tiling window manager, can force the window smaller than the drawing
# area. The game then shows what fits, plays on to its game over and ends with 0, and once the
# window has its size back the whole picture shows again. On a bare X server: a window manager
# would hold the window to its fixed size.
source "$(dirname "$0")/harness.sh" "$1"
start_x bare
start_to_title game

window_size_is() {
  local info
  info=$(xwininfo -id "$WINDOW")
  grep -q "Width: $1\$" <<<"$info" && grep -q "Height: $2\$" <<<"$info"
}
resize_to() {
  xdotool windowsize "$WINDOW" "$1" "$2"
  wait_until 5 "window at $1x$2" window_size_is "$1" "$2"
}
same_picture() { [[ "$(compare -metric AE "$1" "$(shot "$2")" null: 2>&1)" == 0 ]]; }
letter_out_of_view() {
  letter_top
  [[ "$LETTER_TOP" == none ]]
}
game_over_shown() { (($(probe count FFFFFF '640 32 0 200') > 0)); }

# The title changes nothing from frame to frame, so only a full repaint brings its cut-off
# parts back: the X server leaves a grown window's new part as the root showed it.
note "title"
title=$(shot title)
resize_to 300 200
wait_until 5 "title cut to 300x200" same_picture "$(convert "$title" -fill black -draw 'rectangle 300,0 639,479' \
  -draw 'rectangle 0,200 299,479' "$WORK/title-cut.png" && echo "$WORK/title-cut.png")" title-small
resize_to 640 480
wait_until 5 "whole title back" same_picture "$title" title-grown

# The window's right edge cuts the letter in two and its bottom edge lies across the letter's
# path, so every frame's letter area reaches outside the window.
note "play"
start_play
letter_top
read -r letter_w _ letter_left _ <<<"$LETTER_BOX"
width=$((letter_left + letter_w / 2))
resize_to "$width" 200
note "window at ${width}x200, letter at x=$letter_left y=$LETTER_TOP"
wait_until 10 "letter past the window's bottom edge" letter_out_of_view
kill -0 "$GAME_PID" 2>/dev/null || fail "game ended in the small window: $(cat "$GAME_DIR/stderr.txt")"
resize_to 640 480
wait_until 5 "letter in view again" letter_below 200
only_colours "$(shot play-grown)" '#000000' '#00FF00'
[[ "$(echo "$LETTER_BOX" | awk '{ print $3 }')" == "$letter_left" ]] || fail "letter moved sideways: $LETTER_BOX"

wait_until 15 "game over" game_over_shown
wait_exit "$GAME_PID" 10
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS; stderr: $(cat "$GAME_DIR/stderr.txt")"
[[ ! -s "$GAME_DIR/stderr.txt" ]] || fail "game wrote to stderr: $(cat "$GAME_DIR/stderr.txt")"
note "pass"

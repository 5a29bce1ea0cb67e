#!/bin/bash
# The Windows game's window under Wine, where the sunken edge around the drawing area lies inside
# the X window: the window cannot be resized or maximized, opens in front where the game says it
# put it, and holds a 640x480 drawing area inside a 2-pixel edge. The title texts are white at
# their places, with four different Japanese glyphs and no smoothed pixels. Alt+Enter in play
# changes nothing; the close box closes at once and the game ends with 0 about 3 s later.
source "$(dirname "$0")/../e2e/harness.sh" "$1"
start_x
start_to_title game

note "window"
read -r outer_w outer_h x y < <(xwininfo -id "$WINDOW" |
  awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print w, h, x, y }')
((outer_w == 644 && outer_h == 484)) || fail "window is ${outer_w}x$outer_h, not the drawing area and a 2-pixel edge"
hints=$(xprop -id "$WINDOW" WM_NORMAL_HINTS)
grep -q "minimum size: $outer_w by $outer_h" <<<"$hints" || fail "window can be resized: $hints"
grep -q "maximum size: $outer_w by $outer_h" <<<"$hints" || fail "window can be resized: $hints"
actions=$(xprop -id "$WINDOW" _NET_WM_ALLOWED_ACTIONS)
grep -Eq 'ACTION_(RESIZE|MAXIMIZE)' <<<"$actions" && fail "the window manager may resize it: $actions"
grep -q 'ACTION_CLOSE' <<<"$actions" && grep -q 'ACTION_MINIMIZE' <<<"$actions" || fail "no close or minimize: $actions"
[[ "$(xdotool getactivewindow)" == "$WINDOW" ]] || fail "window did not open in front"
# Where the game put its drawing area, in Windows' screen coordinates, is where it shows.
placed=$(grep -o 'drawing area at ([0-9]*, [0-9]*)' "$GAME_DIR/Log.txt" | tr -dc '0-9 ' | awk '{ print "+" $1 "+" $2 }')
[[ "$placed" == "$WINDOW_AT" ]] || fail "drawing area shows at $WINDOW_AT, the game placed it at $placed"
read -r screen_w screen_h < <(xdpyinfo 2>/dev/null | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
read -r win_w win_h win_x win_y < <(grep -o 'window: [0-9]*x[0-9]* at ([-0-9]*, [-0-9]*)' "$GAME_DIR/Log.txt" |
  sed -E 's/window: ([0-9]+)x([0-9]+) at \(([-0-9]+), ([-0-9]+)\)/\1 \2 \3 \4/')
read -r area_x area_y <<<"$(tr '+' ' ' <<<"$WINDOW_AT")"
((area_x == (screen_w - win_w) / 2 && area_y == (screen_h - win_h) / 2)) ||
  fail "drawing area at ($area_x, $area_y), not half of the screen (${screen_w}x$screen_h) less the window (${win_w}x$win_h)"

frame="$SHOT_DIR/frame.png"
import -window root -crop "${outer_w}x$outer_h+$x+$y" +repage "$frame" || fail "cannot capture the window"
# The edge has no black; the title's drawing area is black along its own border.
edge_black=$(convert "$frame" -fill red -draw 'rectangle 2,2 641,481' png:- | count_colour png:- '#000000')
((edge_black == 0)) || fail "the edge around the drawing area has $edge_black black pixels"
area_border=$(convert "$frame" -crop 640x480+2+2 +repage -fill red -draw 'rectangle 1,1 638,478' png:- | count_colour png:- '#000000')
((area_border == 2 * 640 + 2 * 478)) || fail "the drawing area's border is not all black ($area_border pixels)"

note "title"
title=$(shot title)
only_colours "$title" '#000000' '#FFFFFF'
# Each line's white pixels lie in the line's 32-pixel box from x = 150, or in the font's cell
# where that is taller: it stands out evenly above and below.
cell_height=$(grep '^font: .* at 32 px' "$GAME_DIR/Log.txt" | grep -o 'height [0-9]*' | head -1 | cut -d' ' -f2)
[[ -n "$cell_height" ]] || fail "Log.txt gives no font metrics"
overhang=$(((cell_height - 32) / 2))
expect_line() {
  local name=$1 top=$2 min_width=$3 box w h left line_top
  convert "$title" -crop "640x48+0+$((top - 8))" +repage "$WORK/$name.png"
  box=$(box_of "$WORK/$name.png" '#FFFFFF')
  [[ "$box" != none ]] || fail "no text for $name"
  read -r w h left line_top <<<"$box"
  line_top=$((line_top + top - 8))
  ((left >= 150 && left <= 154)) || fail "$name starts at x=$left, not at 150"
  ((line_top >= top - overhang && line_top + h <= top + 32 + overhang)) ||
    fail "$name spans y=$line_top..$((line_top + h)), outside $((top - overhang))..$((top + 32 + overhang))"
  ((w >= min_width)) || fail "$name only $w pixels wide"
}
expect_line katakana 160 112
expect_line latin 200 100
expect_line start 300 250
total=$(count_colour "$title" '#FFFFFF')
line_colour() { count_colour "$title" '#FFFFFF' "640x$((32 + 2 * overhang))+0+$(($1 - overhang))"; }
in_lines=$(($(line_colour 160) + $(line_colour 200) + $(line_colour 300)))
((total == in_lines)) || fail "white pixels outside the three text lines ($total, $in_lines in them)"
expect_title_glyphs "$title"
grep -q '^font: ' "$GAME_DIR/Log.txt" || fail "Log.txt names no font"
note "$(grep '^font: .* at 32 px' "$GAME_DIR/Log.txt" | cut -d'(' -f1)"

note "Alt+Enter"
xdotool keydown alt keydown Return
wait_until 5 "play after Alt+Enter" title_gone
xdotool keyup Return keyup alt
xprop -id "$WINDOW" _NET_WM_STATE | grep -q FULLSCREEN && fail "Alt+Enter went full screen"
xwininfo -id "$WINDOW" | grep -q "Width: $outer_w" || fail "Alt+Enter changed the window"

note "close box"
click_close_box
expect_closed_then_exit "$(now_ms)" "the close box"
grep -q '^frames presented:' "$GAME_DIR/Log.txt" || fail "Log.txt lacks the frame statistics"
note "pass"

#!/bin/bash
# The window and the title screen: size, title, texts in white at their places with real
# Japanese glyphs, no smoothed pixels; Escape does nothing; Alt+F4 closes at once and the game
# ends with 0 about three seconds later.
source "$(dirname "$0")/harness.sh" "$1"
start_x
start_to_title game

note "window"
hints=$(xprop -id "$WINDOW" WM_NORMAL_HINTS)
grep -q 'minimum size: 640 by 480' <<<"$hints" || fail "window can be resized: $hints"
grep -q 'maximum size: 640 by 480' <<<"$hints" || fail "window can be resized: $hints"
xwininfo -id "$WINDOW" | grep -q 'Width: 640' || fail "drawing area not 640 wide"
xwininfo -id "$WINDOW" | grep -q 'Height: 480' || fail "drawing area not 480 high"
[[ "$(xdotool getactivewindow)" == "$WINDOW" ]] || fail "window did not open in front"

title=$(shot title)
note "colours"
only_colours "$title" '#000000' '#FFFFFF'

note "text places"
# Each line's white pixels lie in the line's 32-pixel box from x = 150.
expect_line() {
  local name=$1 top=$2 min_width=$3 box w h left y
  box=$(box_of "$(convert "$title" -crop "640x48+0+$((top - 8))" +repage png:- >"$WORK/$name.png" && echo "$WORK/$name.png")" '#FFFFFF')
  [[ "$box" != none ]] || fail "no text for $name"
  read -r w h left y <<<"$box"
  y=$((y + top - 8))
  ((left >= 150 && left <= 154)) || fail "$name starts at x=$left, not at 150"
  ((y >= top && y + h <= top + 32)) || fail "$name spans y=$y..$((y + h)), outside $top..$((top + 32))"
  ((w >= min_width)) || fail "$name only $w pixels wide"
  echo "$w"
}
katakana_width=$(expect_line katakana 160 100)
expect_line latin 200 100 >/dev/null
expect_line start 300 250 >/dev/null
total=$(count_colour "$title" '#FFFFFF')
in_lines=$(($(count_colour "$title" '#FFFFFF' 640x32+0+160) + $(count_colour "$title" '#FFFFFF' 640x32+0+200) +
  $(count_colour "$title" '#FFFFFF' 640x32+0+300)))
((total == in_lines)) || fail "white pixels outside the three text lines ($total, $in_lines in them)"

note "Japanese glyphs"
expect_title_glyphs "$title"
((katakana_width >= 4 * 28)) || fail "title line only $katakana_width wide for four full-width glyphs"

note "Escape"
press Escape
after=$(shot title-after-escape)
[[ "$(compare -metric AE "$title" "$after" null: 2>&1)" == 0 ]] || fail "the title screen changed after Escape"

note "Alt+F4"
xdotool key alt+F4
expect_closed_then_exit "$(now_ms)" Alt+F4
grep -q '^frames presented:' "$GAME_DIR/Log.txt" || fail "Log.txt lacks the frame statistics"
note "pass"

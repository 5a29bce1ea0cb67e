#!/bin/bash
# While the window manager holds the keyboard, the player cannot type, so the game stands still:
# dragging the window by its title bar, and its window menu opened by Alt+Space. The letter
# keeps its place both times and falls on afterwards.
source "$(dirname "$0")/harness.sh" "$1"
start_x
start_to_title game
start_play

hold_ms=2000

drawing_area_xy() {
  local at=${WINDOW_AT#+}
  echo "${at%%+*} ${at#*+}"
}
# The window stays where it is for six frames.
window_settled() {
  find_drawing_area
  local first=$WINDOW_AT
  sleep 0.1
  find_drawing_area
  [[ "$WINDOW_AT" == "$first" ]]
}
visible_letter_top() {
  letter_top "$1"
  [[ "$LETTER_TOP" != none ]] || fail "letter not in view at $1"
  echo "$LETTER_TOP"
}

note "drag by the title bar"
find_drawing_area
start_at=$WINDOW_AT
read -r ax ay <<<"$(drawing_area_xy)"
frame_top=$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | awk -F', *' '{ print $3 }')
grab_x=$((ax + 320)) grab_y=$((ay - frame_top / 2))
xdotool mousemove "$grab_x" "$grab_y" mousedown 1
# Openbox starts a move once the pointer has gone a few pixels with the button down; the
# pointer then goes to and fro, well away from the screen's edges.
step=0
drag_on() {
  step=$((step + 1))
  xdotool mousemove $((grab_x + 20 + step % 10 * 4)) $((grab_y + 10 + step % 10 * 2))
}
window_moved() {
  drag_on
  find_drawing_area
  [[ "$WINDOW_AT" != "$start_at" ]]
}
wait_until 5 "window moving with the pointer" window_moved
wait_until 5 "window settled" window_settled
held=$(visible_letter_top drag-start)
drag_ms=$(now_ms)
until elapsed_since "$drag_ms" "$hold_ms"; do
  drag_on
  sleep 0.05
done
wait_until 5 "window settled" window_settled
after=$(visible_letter_top drag-end)
note "moved from $start_at to $WINDOW_AT; letter at y=$held, then y=$after"
((after == held)) || fail "letter fell $((after - held)) px while the window was dragged"
xdotool mouseup 1
wait_until 3 "letter falling on after the drag" letter_below $((after + 10))

note "window menu"
# Openbox opens the client menu over the drawing area's top left corner, 152x198 pixels, light
# grey where the game has only black and green. The letter is read while the menu is open, so
# one in that corner falls past it first.
menu_patch='10 40 136 60'
menu_shown() { (($(probe count 000000 "$menu_patch") + $(probe count 00FF00 "$menu_patch") == 0)); }
menu_gone() { (($(probe count 000000 "$menu_patch") + $(probe count 00FF00 "$menu_patch") == 400)); }
# The letter as the wait for it to fall on last read it.
read -r _ _ letter_left _ <<<"$LETTER_BOX"
if ((letter_left < 160)); then wait_until 5 "letter below the menu's corner" letter_below 200; fi
xdotool keydown alt+space
wait_until 3 "window menu shown" menu_shown
xdotool keyup alt+space
held=$(visible_letter_top menu-open)
menu_ms=$(now_ms)
wait_until 5 "menu open for $hold_ms ms" elapsed_since "$menu_ms" "$hold_ms"
after=$(visible_letter_top menu-end)
note "letter at y=$held, then y=$after with the menu open"
((after == held)) || fail "letter fell $((after - held)) px while the window menu was open"
xdotool key Escape
wait_until 3 "window menu gone" menu_gone
wait_until 3 "letter falling on after the menu" letter_below $((after + 10))
note "pass"

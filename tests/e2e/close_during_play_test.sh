#!/bin/bash
# During play: Alt+Enter is just Enter and switches to no full screen; the window's close box
# closes it at once, and the game ends with 0 about three seconds later.
source "$(dirname "$0")/harness.sh" "$1"
start_x
start_to_title game

note "Alt+Enter"
xdotool keydown alt
press_until Return 5 "title gone after Alt+Enter" title_gone
xdotool keyup alt
wait_for_colour 5 play '#00FF00' >/dev/null
xprop -id "$WINDOW" _NET_WM_STATE | grep -q FULLSCREEN && fail "Alt+Enter went full screen"
xwininfo -id "$WINDOW" | grep -q 'Width: 640' || fail "Alt+Enter changed the window"

note "close box"
click_close_box
expect_closed_then_exit "$(now_ms)" "the close box"
note "pass"

#!/bin/bash
# During play: Alt+Enter is just Enter and switches to no full screen; the window's close box
# closes it at once, and the game ends with 0 about three seconds later.
source "$(dirname "$0")/harness.sh" "$1"
start_x
start_to_title game

note "Alt+Enter"
xdotool keydown alt keydown Return
sleep 0.1
xdotool keyup Return keyup alt
wait_for_colour 5 play '#00FF00' >/dev/null
xprop -id "$WINDOW" _NET_WM_STATE | grep -q FULLSCREEN && fail "Alt+Enter went full screen"
xwininfo -id "$WINDOW" | grep -q 'Width: 640' || fail "Alt+Enter changed the window"

note "close box"
# openbox puts the close button at the right end of the title bar above the drawing area.
# The window manager may set the frame's extents a moment after the window is up.
for tries in $(seq 50); do
  extents=$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS)
  [[ "$extents" == *=* ]] && break
  sleep 0.1
done
[[ "$extents" == *=* ]] || fail "the window manager gave the window no frame: $extents"
read -r left right top bottom < <(sed -E 's/.*= //; s/,//g' <<<"$extents")
eval "$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ { print "x=" $NF } /Absolute upper-left Y/ { print "y=" $NF }')"
xdotool mousemove $((x + 640 + right - 11)) $((y - top / 2))
sleep 0.2
xdotool mousedown 1
sleep 0.05
xdotool mouseup 1
expect_closed_then_exit "$(now_ms)" "the close box (left=$left bottom=$bottom)"
note "pass"

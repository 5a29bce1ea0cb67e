#!/bin/bash
# The installed game, started as a player would from the menu entry's command, reaches its
# title screen; Alt+F4 closes its window at once and it ends with 0 about 3 s later.
source "$(dirname "$0")/../tests/e2e/harness.sh" "$1"
start_x
start_to_title installed
closed_ms=$(now_ms)
xdotool keydown alt
press_until F4 5 "window gone after Alt+F4" no_window
xdotool keyup alt
expect_closed_then_exit "$closed_ms" Alt+F4
note "pass"

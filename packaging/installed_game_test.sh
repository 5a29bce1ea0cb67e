#!/bin/bash
# The installed game, started as a player would from the menu entry's command, reaches its
# title screen and ends with 0 after Alt+F4.
source "$(dirname "$0")/../tests/e2e/harness.sh" "$1"
start_x
start_to_title installed
xdotool key alt+F4
wait_exit "$GAME_PID" 8
[[ "$EXIT_STATUS" == 0 ]] || fail "installed game ended with $EXIT_STATUS"
note "pass"

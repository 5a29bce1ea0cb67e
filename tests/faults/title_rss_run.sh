#!/bin/bash
# Long run, not part of CI: the game on its title screen in a real window for $4 minutes
# (default 10), printing its resident set size (VmRSS) and peak (VmHWM) every minute.
# Usage: title_rss_run.sh GAME TIME_SHIM RAND_SEQUENCE [MINUTES]
source "$(dirname "$0")/faults_lib.sh" "$@"
minutes=${4:-10}
start_x
start_to_title title

memory() { awk '/^VmRSS|^VmHWM/ { printf "%s %s kB  ", $1, $2 }' "/proc/$GAME_PID/status"; }
note "start: $(memory)"
for minute in $(seq "$minutes"); do
  sleep 60
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended after $minute min"
  note "after $minute min: $(memory)"
done
close_window "$WINDOW"
wait_exit "$GAME_PID" 6
note "exit status $EXIT_STATUS"

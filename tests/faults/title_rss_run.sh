#!/bin/bash
# Long run, not part of CI: the game on its title screen in a real window for $4 minutes
# (default 10), printing its resident set size (VmRSS) and peak (VmHWM) every minute.
# Usage: title_rss_run.sh GAME TIME_SHIM RAND_SEQUENCE [MINUTES]
source "$(dirname "$0")/faults_lib.sh" "$@"
minutes=${4:-10}
start_x
start_to_title title

memory() { awk '/^VmRSS|^VmHWM/ { printf "%s %s kB  ", $1, $2 }' "/proc/$GAME_PID/status"; }
# Whether the minute begun at $1 (ms) is over; fails as soon as the game ends or its title goes.
minute_over() {
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended after $((($(now_ms) - started_ms) / 1000)) s"
  title_shown || fail "the title went after $((($(now_ms) - started_ms) / 1000)) s"
  elapsed_since "$1" 60000
}
started_ms=$(now_ms)
note "start: $(memory)"
for minute in $(seq "$minutes"); do
  # The run's length is what is tested: the title is watched through each minute.
  wait_until 70 "minute $minute" minute_over $((started_ms + (minute - 1) * 60000))
  note "after $minute min: $(memory)"
done
close_window "$WINDOW"
wait_exit "$GAME_PID" 6
note "exit status $EXIT_STATUS"

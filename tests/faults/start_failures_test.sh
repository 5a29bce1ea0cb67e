#!/bin/bash
# Start-up failures say why in one line on stderr and end with 1, showing no window: without a
# display, and with a display but no usable font (fontconfig given a configuration without fonts).
source "$(dirname "$0")/faults_lib.sh" "$@"
start_x

# Runs the game with the environment changes given as arguments and checks how it fails.
expect_failure() {
  local what=$1
  shift
  mkdir -p "$WORK/$what"
  (cd "$WORK/$what" && exec env "$@" "$GAME" >stdout.txt 2>stderr.txt) &
  GAME_PID=$!
  STARTED_PIDS+=("$GAME_PID")
  GAME_DIR=$WORK/$what
  # Watched for a window over the game's whole life, which takes the 3 s pause before it ends.
  ended_without_window() {
    (($(window_count) == 0)) || fail "$what: a window showed"
    ! kill -0 "$GAME_PID" 2>/dev/null
  }
  wait_until 8 "$what: the game ended" ended_without_window
  wait_exit "$GAME_PID" 1
  [[ "$EXIT_STATUS" == 1 ]] || fail "$what: exit status $EXIT_STATUS"
  (($(wc -l <"$WORK/$what/stderr.txt") == 1)) || fail "$what: stderr: $(cat "$WORK/$what/stderr.txt")"
  note "$what: status 1, stderr: $(cat "$WORK/$what/stderr.txt")"
}

# A login session's XDG_RUNTIME_DIR: without one, libwayland adds a line of its own.
mkdir -m 700 "$WORK/runtime"
expect_failure no-display -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$WORK/runtime"
grep -q display "$WORK/no-display/stderr.txt" || fail "no-display: the line does not say so"

cat >"$WORK/no-fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><cachedir>WORK/fc-cache</cachedir></fontconfig>
CONF
sed -i "s|WORK|$WORK|" "$WORK/no-fonts.conf"
expect_failure no-font FONTCONFIG_FILE="$WORK/no-fonts.conf"
grep -q font "$WORK/no-font/stderr.txt" || fail "no-font: the line does not say so"
note "pass"

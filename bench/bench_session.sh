# shellcheck shell=bash
# What bench/run.sh and bench/profile_play.sh share: an X server of their own with a small
# window manager, the typist that plays, and CPU-time readings. Sourced, not run.

now_ns() { echo $(( ${EPOCHREALTIME/./} * 1000 )); }

# CPU time of every thread of a process, user and system, in nanoseconds.
cpu_ns() {
  local total=0 run rest file
  for file in /proc/"$1"/task/*/schedstat; do
    read -r run rest <"$file" 2>/dev/null || continue
    total=$((total + run))
  done
  echo "$total"
}

# Starts Xvfb and openbox, for focus and a close box as on a desktop, logging into directory $1;
# sets xvfb_pid, openbox_pid and DISPLAY. BENCH_DISPLAY=N takes display :N instead of the first
# free one.
start_bench_display() {
  local dir=$1
  if [ -n "${BENCH_DISPLAY:-}" ]; then
    Xvfb ":$BENCH_DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -S /tmp/.X11-unix/X"$BENCH_DISPLAY" ] && break; sleep 0.05; done
    echo "$BENCH_DISPLAY" >"$dir/display"
  else
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  fi
  DISPLAY=":$(cat "$dir/display")"
  export DISPLAY
  openbox >"$dir/openbox.log" 2>&1 &
  openbox_pid=$!
  sleep 1
  xdotool mousemove 0 0
}

stop_bench_display() {
  [ -n "${openbox_pid:-}" ] && kill "$openbox_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  return 0
}

# Types the alphabet over and over for at least $1 seconds, a key each 40 ms, as a steady
# player would; sets typist_pid.
start_typist() {
  local keys=()
  for _ in $(seq $(($1 + 4))); do keys+=({a..z}); done
  xdotool key --delay 40 "${keys[@]}" &
  typist_pid=$!
}
stop_typist() { kill "$typist_pid" 2>/dev/null; wait "$typist_pid" 2>/dev/null || true; }

# Starts play from the title. Held over several frames: the game reads which keys are down once
# a frame, so a tap shorter than a frame may never be seen.
press_enter_to_play() {
  xdotool keydown Return; sleep 0.1; xdotool keyup Return
  sleep 0.3
}

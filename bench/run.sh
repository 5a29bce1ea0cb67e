#!/bin/bash
# Measures porukami against the floor (bench/empty_loop: a window cleared and presented whole
# every frame, nothing drawn) and against Tux Typing when it is installed, side by side in
# interleaved rounds on an X server of its own, and prints a table of medians and ranges.
# Usage: bench/run.sh   (BENCH_ROUNDS and BENCH_SECONDS shorten a trial run)
#   BENCH_ALSO="label=/path/to/porukami ..." measures other builds of the game beside this one,
#   as the subjects label_title, label_play, label_idle and label_held (an older commit's build,
#   to compare with; the same binary under two labels gives the spread of one build).
#   BENCH_DISPLAY=N runs its X server as display :N rather than the first free one.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

rounds=${BENCH_ROUNDS:-5}
# One measuring window; 17 s holds over 1000 frames at 60 Hz.
window_s=${BENCH_SECONDS:-17}
# Play with no key ends when the first letter passes the bottom, 8.85 s after Enter.
idle_window_s=$((window_s < 8 ? window_s : 8))
tuxtype=/usr/games/tuxtype

scripts/install-deps.sh test
# The peer the game is measured against; Debian packages it.
if [ ! -x "$tuxtype" ]; then
  echo "bench: installing Tux Typing (tuxtype)" >&2
  if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
  $as_root apt-get update -q >&2 &&
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends tuxtype >&2 ||
    echo "bench: could not install tuxtype (as root: apt-get update && apt-get install -y tuxtype)" >&2
fi
declare -A also_game=()
for entry in ${BENCH_ALSO:-}; do
  label=${entry%%=*}
  binary=${entry#*=}
  if [ "$label" = "$entry" ] || [ ! -x "$binary" ] || [[ ! "$label" =~ ^[a-z0-9]+$ ]] || [ "$label" = game ]; then
    echo "bench: BENCH_ALSO entry '$entry' is not label=executable (label: lower-case letters and digits, not 'game')" >&2
    exit 2
  fi
  also_game[$label]=$(realpath "$binary")
done
build=$repo/build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPORUKAMI_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
game=$build/porukami
timer=$build/bench/picture_timer

work=$(mktemp -d /tmp/porukami-bench.XXXXXX)
raw=$work/raw.tsv
: >"$raw"
# shellcheck source=bench/bench_session.sh
. "$repo/bench/bench_session.sh"
trap stop_bench_display EXIT
start_bench_display "$work"

# Busy time of all CPUs together, in nanoseconds: how loaded the shared machine was.
machine_busy_ns() {
  local _ user nice system irq softirq steal
  read -r _ user nice system _ _ irq softirq steal _ </proc/stat
  echo $(( (user + nice + system + irq + softirq + steal) * 1000000000 / $(getconf CLK_TCK) ))
}

# One figure; an empty one (not measured) is left out.
record() { [ -z "$3" ] || printf '%s\t%s\t%s\t%s\n' "$1" "$round" "$2" "$3" >>"$raw"; }

# Measures one window of $window_s seconds of process $2 as subject $1.
measure_window() {
  local subject=$1 pid=$2 t0 t1 p0 p1 x0 x1 m0 m1
  t0=$(now_ns); p0=$(cpu_ns "$pid"); x0=$(cpu_ns "$xvfb_pid"); m0=$(machine_busy_ns)
  sleep "$window_s"
  t1=$(now_ns); p1=$(cpu_ns "$pid"); x1=$(cpu_ns "$xvfb_pid"); m1=$(machine_busy_ns)
  if [ ! -d /proc/"$pid" ]; then
    echo "bench: $subject ended during its window; round $round not counted for it" >&2
    return 1
  fi
  record "$subject" cpu "$(awk -v c=$((p1 - p0)) -v t=$((t1 - t0)) 'BEGIN{printf "%.3f", 100*c/t}')"
  record "$subject" xcpu "$(awk -v c=$((x1 - x0)) -v t=$((t1 - t0)) 'BEGIN{printf "%.3f", 100*c/t}')"
  record "$subject" machine "$(awk -v c=$((m1 - m0)) -v t=$((t1 - t0)) 'BEGIN{printf "%.1f", 100*c/t}')"
}

# Follows process $1 until it is gone and prints the last peak RSS it showed, in MB. One that
# has not ended ten seconds after it was asked to is terminated.
peak_rss_until_exit() {
  local kb=0 line polls=0
  [ -n "$1" ] || return 0
  while [ -d /proc/"$1" ]; do
    line=$(grep VmHWM /proc/"$1"/status 2>/dev/null) && kb=$(echo "$line" | awk '{print $2}')
    polls=$((polls + 1))
    if [ "$polls" -eq 100 ]; then
      echo "bench: process $1 did not end when asked; terminating it" >&2
      kill "$1" 2>/dev/null || true
    fi
    sleep 0.1
  done
  [ "$kb" -gt 0 ] && awk -v kb="$kb" 'BEGIN{printf "%.1f", kb/1024}'
  return 0
}

# Starts a program through the picture timer in directory $1; sets $started_pid, $picture_ms.
start_timed() {
  local dir=$1 report
  shift
  report=$dir/timer.out
  # A report left by an earlier start in the same directory would be read as this one's.
  rm -f "$report"
  (cd "$dir" && exec "$timer" "$@" >"$report" 2>"$dir/stderr.txt") &
  timer_pid=$!
  for _ in $(seq 200); do grep -q '^picture_ms' "$report" 2>/dev/null && break; sleep 0.05; done
  started_pid=$(awk '/^pid/{print $2}' "$report")
  picture_ms=$(awk '/^picture_ms/{print $2}' "$report")
  exec_ms=$(awk '/^exec_monotonic_ms/{print $2}' "$report")
}

# The platform's frame statistics in Log.txt of run directory $2, recorded for subject $1.
record_game_log() {
  local subject=$1 log=$2/Log.txt
  [ -f "$log" ] || return 0
  local stats
  stats=$(awk '/^frame interval over/ {
      for (i = 1; i <= NF; i++) {
        if ($i == "mean") m = $(i + 1); if ($i == "p1") a = $(i + 1)
        if ($i == "p99") b = $(i + 1); if ($i == "max") c = $(i + 1)
      }
      gsub(",", "", a); gsub(",", "", m); gsub(",", "", b); gsub(",", "", c)
      print m, a, b, (c == "" ? "-" : c) }' "$log")
  [ -n "$stats" ] || return 0
  read -r mean p1 p99 max <<<"$stats"
  record "$subject" mean "$mean"; record "$subject" p1 "$p1"; record "$subject" p99 "$p99"
  [ "$max" != "-" ] && record "$subject" max "$max"
  local shown
  shown=$(sed -n 's/.*first drawn frame shown.*monotonic clock \([0-9.]*\) ms.*/\1/p' "$log")
  [ -n "$shown" ] && [ -n "$exec_ms" ] &&
    record "$subject" log_title_ms "$(awk -v s="$shown" -v e="$exec_ms" 'BEGIN{printf "%.1f", s-e}')"
  return 0
}

close_window() { xdotool key alt+F4; }

# The game's window, once it is mapped.
game_window() { xdotool search --sync --onlyvisible --name '^DxLib$' | head -n 1; }

# Runs a build of the game as one of its subjects: run_game SUBJECT [BINARY]. LABEL_title stays
# on the title; LABEL_play plays under the typist; LABEL_idle plays with no key pressed, for
# less than the letter's 8.85 s fall (the frame's own cost); LABEL_held is minimized in play.
run_game() {
  local subject=$1 binary=${2:-$game} dir=$work/$1.$round window
  mkdir -p "$dir"
  start_timed "$dir" DxLib -- "$binary"
  record "$subject" title_ms "$picture_ms"
  sleep 1
  local ok=1
  case $subject in
    *_play)
      press_enter_to_play
      start_typist "$window_s"
      measure_window "$subject" "$started_pid" || ok=0
      stop_typist
      ;;
    *_idle)
      press_enter_to_play
      window_s=$idle_window_s measure_window "$subject" "$started_pid" || ok=0
      ;;
    *_held)
      press_enter_to_play
      window=$(game_window)
      xdotool windowminimize --sync "$window"
      sleep 0.5
      measure_window "$subject" "$started_pid" || ok=0
      xdotool windowactivate --sync "$window"
      ;;
    *)
      measure_window "$subject" "$started_pid" || ok=0
      ;;
  esac
  [ "$ok" = 1 ] && close_window
  local rss
  rss=$(peak_rss_until_exit "$started_pid")
  wait "$timer_pid" 2>/dev/null || true
  [ "$ok" = 1 ] || return 0
  record "$subject" rss "$rss"
  record_game_log "$subject" "$dir"
}

# A bare 60 Hz loop on absolute clock_nanosleep deadlines, no X at all: one wake-up a frame,
# the least any program that draws at 60 Hz can cost.
run_sleep_loop() {
  local dir=$work/sleep_loop.$round
  mkdir -p "$dir"
  "$build/bench/sleep_loop" $((window_s + 2)) &
  local pid=$!
  sleep 1
  measure_window sleep_loop "$pid" || true
  wait "$pid" || true
}

# The floor, idle (subject empty) or under the same typing as play (subject empty_typing).
run_empty() {
  local subject=$1 dir=$work/$1.$round
  mkdir -p "$dir"
  "$build/bench/empty_loop" $((window_s + 2)) >"$dir/intervals.txt" &
  local pid=$!
  sleep 1
  if [ "$subject" = empty_typing ]; then
    start_typist "$window_s"
    measure_window "$subject" "$pid" || true
    stop_typist
  else
    measure_window "$subject" "$pid" || true
  fi
  record "$subject" rss "$(peak_rss_until_exit "$pid")"
  wait "$pid" || true
  read -r _ _ _ mean _ p1 _ p99 _ max <"$dir/intervals.txt"
  record "$subject" mean "$mean"; record "$subject" p1 "$p1"; record "$subject" p99 "$p99"
  record "$subject" max "$max"
}

# The least start to a picture through SDL2 (bench/start_floor), the floor for the game's.
run_start_floor() {
  local dir=$work/start_floor.$round
  mkdir -p "$dir"
  start_timed "$dir" "start floor" -- "$build/bench/start_floor"
  record start_floor title_ms "$picture_ms"
  close_window
  wait "$timer_pid" 2>/dev/null || true
}

run_tux() {
  local dir=$work/tux.$round
  mkdir -p "$dir"
  start_timed "$dir" "Tux Typing" -- "$tuxtype" --window --nosound
  record tux_menu title_ms "$picture_ms"
  # Its title animation takes about two seconds before the menu stands still.
  sleep 3.5
  measure_window tux_menu "$started_pid" || true
  # With the pointer out of the way, Enter takes the first entry of each menu:
  # Fish Cascade, Easy, Short Words.
  xdotool mousemove 0 0
  xdotool key Return; sleep 1; xdotool key Return; sleep 1; xdotool key Return; sleep 2
  window_s=$idle_window_s measure_window tux_idle "$started_pid" || true
  start_typist "$window_s"
  measure_window tux_game "$started_pid" || true
  stop_typist
  close_window
  local rss
  rss=$(peak_rss_until_exit "$started_pid")
  wait "$timer_pid" 2>/dev/null || true
  record tux_menu rss "$rss"; record tux_game rss "$rss"; record tux_idle rss "$rss"
}

# A stall of half a second in the middle of the title screen: with no catch-up burst, p1
# stays near the period and about 30 frames fewer are shown than the run's length allows.
run_stall() {
  local dir=$work/stall.$round
  mkdir -p "$dir"
  start_timed "$dir" DxLib -- "$game"
  local t0
  t0=$(now_ns)
  sleep 3
  kill -STOP "$started_pid"; sleep 0.5; kill -CONT "$started_pid"
  sleep 3
  close_window
  peak_rss_until_exit "$started_pid" >/dev/null
  wait "$timer_pid" 2>/dev/null || true
  record_game_log stall "$dir"
  local frames
  frames=$(sed -n 's/^frames presented: //p' "$dir/Log.txt")
  [ -n "$frames" ] && record stall frames "$frames"
}

game_subjects() { echo "$1_title $1_play $1_idle $1_held"; }
subjects="$(game_subjects game) empty empty_typing sleep_loop start_floor"
for label in "${!also_game[@]}"; do subjects="$subjects $(game_subjects "$label")"; done
[ -x "$tuxtype" ] && subjects="$subjects tux" || echo "bench: Tux Typing is not installed; no peer to compare with" >&2

# Runs one subject of the list.
run_subject() {
  case $1 in
    game_*) run_game "$1" ;;
    *_title | *_play | *_idle | *_held) run_game "$1" "${also_game[${1%_*}]}" ;;
    empty | empty_typing) run_empty "$1" ;;
    sleep_loop) run_sleep_loop ;;
    start_floor) run_start_floor ;;
    tux) run_tux ;;
  esac
}

# Warm the disk cache and the font caches once, unmeasured.
round=warm
for subject in $subjects; do
  case $subject in
    game_title) window_s=1 run_game game_title ;;
    *_title) window_s=1 run_game "$subject" "${also_game[${subject%_*}]}" ;;
    start_floor) run_start_floor ;;
    tux) window_s=1 run_tux ;;
  esac
done
: >"$raw"

read -ra subject_list <<<"$subjects"
for round in $(seq "$rounds"); do
  # Rotate the order so that no subject always runs first or after the same one.
  ordered=()
  for ((i = 0; i < ${#subject_list[@]}; i++)); do
    ordered+=("${subject_list[(i + round - 1) % ${#subject_list[@]}]}")
  done
  echo "bench: round $round of $rounds: ${ordered[*]}" >&2
  for subject in "${ordered[@]}"; do run_subject "$subject"; done
done
round=1
run_stall

cp "$raw" "$build/bench-raw.tsv"
changes=""
git diff --quiet HEAD -- game platform 2>/dev/null || changes=", with uncommitted changes to game/ or platform/"
echo "porukami $(git rev-parse --short HEAD 2>/dev/null || echo '(no git)')$changes; $rounds rounds of ${window_s} s"
for label in "${!also_game[@]}"; do echo "also measured: $label = ${also_game[$label]}"; done
echo "$(uname -srm); $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; Xvfb $(dpkg-query -W -f='${Version}' xvfb 2>/dev/null)"
echo
"$repo/bench/table.sh" "$raw"
echo
"$build/bench/game_frame_bench" 2>/dev/null
echo
(cd "$work" && "$build/bench/drawing_bench" 2>/dev/null)
echo
echo "Raw figures: $build/bench-raw.tsv; each run's Log.txt and output: $work"

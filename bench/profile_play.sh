#!/bin/bash
# Where a play frame's CPU goes, for one build of the game, over PROFILE_SECONDS (10) of play
# under the bench's typing, each measure in a run of its own on an X server of its own:
#   1. user and system time apart (/proc/<pid>/stat, in clock ticks) and the X server's share;
#   2. each system call, a frame (strace -c -w -f; strace's own cost leaves the counts alone);
#   3. the instructions a frame (callgrind, counted only over the window), split between the
#      game's code, the layer's and the libraries'.
# CPU time depends on the machine and on what else runs on it; the counts do not.
# Usage: bench/profile_play.sh [PORUKAMI]
#   PORUKAMI defaults to a Release build with debug information in build-prof/, the same machine
#   code as bench/run.sh's; without debug information the game's instructions are not told
#   apart from the layer's. PROFILE_SECONDS shortens a trial run.
#   BENCH_DISPLAY=N runs the X server as display :N rather than the first free one.
#   PROFILE_SCREEN=title measures the title screen instead, nothing typed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
window_s=${PROFILE_SECONDS:-10}
screen=${PROFILE_SCREEN:-play}
[ "$screen" = play ] || [ "$screen" = title ] || { echo "profile: PROFILE_SCREEN is play or title" >&2; exit 2; }

scripts/install-deps.sh test
if [ $# -ge 1 ]; then
  game=$(realpath "$1")
else
  cmake -S . -B build-prof -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-prof -j "$(nproc)" --target porukami >/dev/null
  game=$repo/build-prof/porukami
fi
[ -x "$game" ] || { echo "profile: $game is not an executable" >&2; exit 2; }

work=$(mktemp -d /tmp/porukami-profile.XXXXXX)
# shellcheck source=bench/bench_session.sh
. "$repo/bench/bench_session.sh"
game_pid=""
finish() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  stop_bench_display
}
trap finish EXIT
start_bench_display "$work"
ticks_per_s=$(getconf CLK_TCK)

# utime and stime of process $1, in clock ticks: the fields after the parenthesised name.
user_system_ticks() {
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  read -ra fields <<<"$stat"
  echo "${fields[11]} ${fields[12]}"
}

# Starts `$@` (the game, maybe under a tool) in directory $1 and waits until the game has shown
# its first frame; sets game_pid.
start_game() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && exec "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
  game_pid=$!
  for _ in $(seq 600); do grep -q '^first drawn frame shown' "$dir/Log.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q '^first drawn frame shown' "$dir/Log.txt" 2>/dev/null ||
    { echo "profile: the game in $dir showed no frame; see its Log.txt and stderr.txt" >&2; exit 1; }
  sleep 1
  if [ "$screen" = play ]; then press_enter_to_play; fi
}

# The window begins: in play, the typist starts.
begin_window() {
  if [ "$screen" = play ]; then start_typist "$window_s"; fi
}

# Closes the window of the game started last and waits for it to end (its game-over pause
# included).
end_game() {
  if [ "$screen" = play ]; then stop_typist; fi
  xdotool key alt+F4
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
}

echo "porukami: $game"
echo "$(uname -srm); $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; Xvfb $(dpkg-query -W -f='${Version}' xvfb 2>/dev/null)"
if [ "$screen" = play ]; then
  echo "$window_s s of play under typing (a key each 40 ms) in each run; runs in $work"
else
  echo "$window_s s of the title screen in each run, nothing typed; runs in $work"
fi
echo

# 1. CPU time.
start_game "$work/cpu" "$game"
begin_window
t0=$(now_ns)
read -r game_user0 game_system0 <<<"$(user_system_ticks "$game_pid")"
read -r x_user0 x_system0 <<<"$(user_system_ticks "$xvfb_pid")"
game_cpu0=$(cpu_ns "$game_pid"); x_cpu0=$(cpu_ns "$xvfb_pid")
sleep "$window_s"
t1=$(now_ns)
read -r game_user1 game_system1 <<<"$(user_system_ticks "$game_pid")"
read -r x_user1 x_system1 <<<"$(user_system_ticks "$xvfb_pid")"
game_cpu1=$(cpu_ns "$game_pid"); x_cpu1=$(cpu_ns "$xvfb_pid")
end_game
awk -v tick="$ticks_per_s" -v t=$((t1 - t0)) -v s="$window_s" \
  -v gu=$((game_user1 - game_user0)) -v gs=$((game_system1 - game_system0)) -v g=$((game_cpu1 - game_cpu0)) \
  -v xu=$((x_user1 - x_user0)) -v xs=$((x_system1 - x_system0)) -v x=$((x_cpu1 - x_cpu0)) 'BEGIN {
  # ms per s seconds of wall-clock time.
  scale = s * 1e9 / t
  printf "CPU time, ms per %d s (user and system in %.0f ms clock ticks; total from schedstat):\n", s, 1000 / tick
  printf "  game:     user %5.0f  system %5.0f  total %6.1f\n", gu * 1000 / tick * scale, gs * 1000 / tick * scale, g / 1e6 * scale
  printf "  X server: user %5.0f  system %5.0f  total %6.1f\n", xu * 1000 / tick * scale, xs * 1000 / tick * scale, x / 1e6 * scale
  printf "  X server share of game + X: %.1f %%\n", (g + x > 0) ? 100 * x / (g + x) : 0
}'
echo

# 2. System calls. The frames in the window: its length over the mean frame interval that the
# game writes to Log.txt at its end.
start_game "$work/strace" "$game"
begin_window
t0=$(now_ns)
timeout -s INT "$window_s" strace -c -w -f -p "$game_pid" -o "$work/strace/summary.txt" 2>"$work/strace/strace.err" || true
t1=$(now_ns)
end_game
mean_ms=$(sed -n 's/^frame interval over .* mean \([0-9.]*\) ms.*/\1/p' "$work/strace/Log.txt")
[ -n "$mean_ms" ] || { echo "profile: no frame interval in $work/strace/Log.txt" >&2; exit 1; }
awk -v s="$window_s" -v t=$((t1 - t0)) -v mean_ms="$mean_ms" '
  $1 ~ /^[0-9.]+$/ && NF >= 5 {
    name = $NF; calls[name] = $4; errors[name] = (NF == 6) ? $5 : 0; order[++n] = name
  }
  END {
    frames = int(t / 1e6 / mean_ms + 0.5)
    printf "System calls in %d s: %d frames (the window over the mean frame interval, %.3f ms, in Log.txt), per frame:\n", s, frames, mean_ms
    for (i = 1; i <= n; i++) {
      name = order[i]
      printf "  %-18s %6d  %6.3f a frame%s\n", name, calls[name], calls[name] / frames,
        (errors[name] > 0 ? sprintf(" (%d failed)", errors[name]) : "")
    }
  }' "$work/strace/summary.txt"
echo

# 3. Instructions, counted from the window's first frame to its last.
cg=$work/callgrind
mkdir -p "$cg"
start_game "$cg" valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$cg/callgrind.out" "$game"
begin_window
# valgrind's pid is the game's.
callgrind_control -i on "$game_pid" >/dev/null
sleep "$window_s"
callgrind_control -i off "$game_pid" >/dev/null
callgrind_control -d "$game_pid" >/dev/null
end_game
dump=$(find "$cg" -name 'callgrind.out.*' | sort | head -n 1)
callers=$(callgrind_annotate --inclusive=yes --tree=caller --threshold=100 "$dump")
# The calls of function $1 in the window, from its callers' lines above its own.
calls_of() {
  awk -v name="$1" '
    /^$/ { calls = 0 }
    / < / && match($0, /\([0-9]+x\)/) { calls += substr($0, RSTART + 1, RLENGTH - 3) }
    / \* / && index($0, ":" name "(") + index($0, ":" name " ") > 0 && found == "" { found = calls }
    END { print (found == "" ? 0 : found) }' <<<"$callers"
}
frames=$(calls_of PresentFrame)
if [ "$frames" -eq 0 ]; then
  echo "profile: no frames in $dump" >&2
  exit 1
fi
echo "Puts in the window: $(calls_of xcb_put_image) in the request, $(calls_of xcb_shm_put_image) from shared memory"
echo "Instructions a frame over $frames frames (callgrind; $dump):"
# Exclusive counts by where the code lives: the game's and the layer's by their source file
# (named relative to the repository, where this runs callgrind_annotate), the libraries' by
# object. Code inlined from another file is listed under that file, with no object.
callgrind_annotate --auto=no --threshold=100 "$dump" | awk -v game="$game" -v frames="$frames" '
  /^ *[0-9,]+ \( *[0-9.]+%\)  / && !/PROGRAM TOTALS/ {
    count = $1; gsub(",", "", count)
    object = ""
    # An object is a path or ???; "[clone .part.0]" ends some names.
    if (match($0, / \[(\/|\?\?\?)[^][]*\]$/)) object = substr($0, RSTART + 2, RLENGTH - 3)
    file = $0; sub(/^ *[0-9,]+ \( *[0-9.]+%\)  /, "", file); sub(/:.*/, "", file)
    if (object == game || object == "") {
      if (file ~ /(^|\/)game\//) part = "game/"
      else if (file ~ /(^|\/)platform\//) part = "layer (platform/)"
      else if (object == "" && file ~ /^\.\//) part = "libc, libstdc++, ld.so"
      else if (file == "???") part = "game and layer, no debug information"
      else part = "layer (library code inlined in it)"
    } else if (object ~ /libSDL2_ttf|libfreetype|libharfbuzz|libpng|libbrotli|libgraphite|libz\./) part = "SDL_ttf and fonts"
    else if (object ~ /libSDL2/) part = "SDL2"
    else if (object ~ /libX|libxcb/) part = "Xlib and xcb"
    else if (object ~ /libc\.so|ld-linux|libm\.so|libstdc\+\+|libgcc/) part = "libc, libstdc++, ld.so"
    else part = "other libraries"
    sum[part] += count; total += count
  }
  END {
    printf "  %-40s %8.0f\n", "all", total / frames
    for (part in sum) printf "  %-40s %8.0f\n", part, sum[part] / frames | "sort"
  }'
# TextRenderer::Render is a text's first drawing, which the renderer keeps for the next: its
# share falls as more of the letters have been drawn once.
echo "Inclusive, a frame: the frame loop's calls, and the rendering of texts not kept yet:"
callgrind_annotate --auto=no --inclusive=yes --threshold=100 "$dump" | awk -v game="$game" -v frames="$frames" '
  BEGIN { n = split("HandleWindowMessages ClearDrawSurface GetKeySnapshot UpdateKeyCounters DecodeTypedLetter RunGameStep PresentFrame TextRenderer::Render", loop, " ") }
  /^ *[0-9,]+ \( *[0-9.]+%\)  / && index($0, " [" game "]") > 0 {
    for (i = 1; i <= n; i++) {
      if (index($0, ":" loop[i] "(") == 0 || (loop[i] in seen)) continue
      seen[loop[i]] = 1
      count = $1; gsub(",", "", count)
      inclusive[loop[i]] = count / frames
    }
  }
  END { for (i = 1; i <= n; i++) printf "  %-22s %8.0f\n", loop[i], inclusive[loop[i]] }'

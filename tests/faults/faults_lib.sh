# Fault-run helpers on top of the end-to-end harness. Sourced with the game binary, the
# time-fixing preload library and the rand_sequence tool as $1 $2 $3.

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh" "$1"
TIME_SHIM=$(realpath "$2")
RAND_SEQUENCE=$(realpath "$3")
if ! command -v wmctrl >/dev/null; then
  echo "missing wmctrl (install wmctrl)" >&2
  if [[ "${CI:-}" == true ]]; then exit 1; fi
  exit 77
fi

# Like start_game, with time() fixed at $2: RANDS holds what the game's rand() will return.
start_seeded_game() {
  local dir=$1 seed=$2
  mkdir -p "$dir"
  (cd "$dir" && LD_PRELOAD="$TIME_SHIM" PORUKAMI_FIXED_TIME="$seed" exec "$GAME" >stdout.txt 2>stderr.txt) &
  GAME_PID=$!
  STARTED_PIDS+=("$GAME_PID")
  GAME_DIR=$dir
  mapfile -t RANDS < <("$RAND_SEQUENCE" "$seed" 1000)
}

# The k-th letter of a seeded game (0 the first) as an xdotool key name, and its left edge.
letter_key() {
  local letters=abcdefghijklmnopqrstuvwxyz
  echo "${letters:$((RANDS[2 * $1] % 26)):1}"
}
letter_x() { echo $((RANDS[2 * $1 + 1] % 600)); }

# Closes window $1 as the window menu's Close does: the window manager asks the game to close.
close_window() { wmctrl -i -c "$1"; }

window_exists() { xwininfo -id "$1" >/dev/null 2>&1; }

# CPU time process $1 has used, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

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
# Words after the seed go before the game on its command line (valgrind, say).
start_seeded_game() {
  local dir=$1 seed=$2
  shift 2
  mkdir -p "$dir"
  (cd "$dir" && LD_PRELOAD="$TIME_SHIM" PORUKAMI_FIXED_TIME="$seed" exec "$@" "$GAME" >stdout.txt 2>stderr.txt) &
  GAME_PID=$!
  STARTED_PIDS+=("$GAME_PID")
  GAME_DIR=$dir
  mapfile -t RANDS < <("$RAND_SEQUENCE" "$seed" 1000)
  local letters=abcdefghijklmnopqrstuvwxyz k
  LETTER_KEYS=()
  for ((k = 0; k < 500; ++k)); do LETTER_KEYS+=("${letters:$((RANDS[2 * k] % 26)):1}"); done
}

# The k-th letter of a seeded game (0 the first) as an xdotool key name (also in LETTER_KEYS),
# and its left edge.
letter_key() { echo "${LETTER_KEYS[$1]}"; }
letter_x() { echo $((RANDS[2 * $1 + 1] % 600)); }

# Left edge of the letter in the last letter_top reading.
letter_left() { awk '{ print $3 }' <<<"$LETTER_BOX"; }

# Fails unless the letter of the last reading is letter $1 of the seeded game: its glyph lies in
# the 16-pixel cell from letter_x. Another letter there means a key scored that was not meant to.
expect_seeded_letter() {
  local k=$1 x left
  x=$(letter_x "$k")
  left=$(letter_left)
  ((left >= x && left <= x + 16)) ||
    fail "a letter at x=$left y=$LETTER_TOP where letter $k ($(letter_key "$k")) falls at x=$x"
}

# Whether the letter, letter $1 of a seeded game seen with its top at $2 and $3 pixels wide, has
# been hit: it has left its place for the next one, which starts above the view. Fails at a game
# over.
seeded_letter_hit() {
  local k=$1 from=$2 width=$3 x left
  letter_top
  ! over_line_shown || fail "game over while letter $k ($(letter_key "$k")) was typed"
  [[ "$LETTER_TOP" != none ]] || return 0
  x=$(letter_x "$k")
  left=$(letter_left)
  ((LETTER_TOP < from || left < x || left > x + 16 || ${LETTER_BOX%% *} != width))
}

# Holds the key of letter $1 of a seeded game until the hit shows, within $2 seconds (default 5).
# The letter is to be wholly in view and the key up, so that the press is new to the game; the
# letter is checked to be the one expected first.
type_seeded_letter() {
  local k=$1 limit=${2:-5} key
  key=$(letter_key "$k")
  letter_top
  [[ "$LETTER_TOP" != none ]] || fail "letter $k ($key) not in view to be typed"
  expect_seeded_letter "$k"
  press_until "$key" "$limit" "letter $k ($key) hit" seeded_letter_hit "$k" "$LETTER_TOP" "${LETTER_BOX%% *}"
}

# Waits until two more frames of play have shown, read as moves of the falling letter: the second
# was made after the game had read every key event sent before the wait.
wait_two_frames() {
  letter_top
  [[ "$LETTER_TOP" != none ]] || fail "no falling letter to count frames by"
  wait_until 5 "a frame of play" letter_moved_from "$LETTER_TOP"
  [[ "$LETTER_TOP" != none ]] || return 0
  wait_until 5 "a second frame of play" letter_moved_from "$LETTER_TOP"
}

# Whether the screen shows the game-over line.
over_line_shown() { (($(probe count FFFFFF '640 32 0 200') > 0)); }

# Waits up to $1 seconds for the game-over line; keeps a capture named $2 as OVER_SHOT and sets
# OVER_MS to when the line was first seen.
wait_over_line() {
  wait_until "$1" "game-over text" over_line_shown
  OVER_MS=$(now_ms)
  OVER_SHOT=$(shot "$2")
}

# Frames a second the game paces itself to, from the Log.txt in directory $1 (written once its
# window is closed or the game is over): at one pixel a frame, the most the letter can fall.
paced_fps() {
  awk '/^pacing: own timer, .* ms per frame/ { print 1000 / $4 }' "$1/Log.txt"
}

# Closes window $1 as the window menu's Close does: the window manager asks the game to close.
close_window() { wmctrl -i -c "$1"; }

window_exists() { xwininfo -id "$1" >/dev/null 2>&1; }
window_gone() { ! window_exists "$1"; }

# Whether window $1 (the game's by default) has the focus.
window_active() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "${1:-$WINDOW}" ]]; }
game_inactive() { ! window_active; }
# Whether the X server has the game's window unmapped, as a minimized window is.
game_unmapped() { xwininfo -id "$WINDOW" 2>/dev/null | grep -q 'Map State: IsUnMapped'; }

# Minimizes the game's window; returns once it is unmapped and without the focus.
minimize_game() {
  xdotool windowminimize "$WINDOW"
  wait_until 5 "game window unmapped" game_unmapped
  wait_until 5 "game window inactive" game_inactive
}

# Opens a small window of another program and gives it the focus; sets OTHER_PID.
other_window_up() { OTHER_WINDOW=$(xdotool search --onlyvisible --class xmessage 2>/dev/null | head -1) && [[ -n "$OTHER_WINDOW" ]]; }
focus_other_window() {
  xmessage -geometry 200x100+0+0 other >/dev/null 2>&1 &
  OTHER_PID=$!
  STARTED_PIDS+=("$OTHER_PID")
  wait_until 5 "another program's window" other_window_up
  xdotool windowactivate "$OTHER_WINDOW" 2>/dev/null
  wait_until 5 "the other window active" window_active "$OTHER_WINDOW"
}

# Gives the focus back to the game's window.
activate_game() {
  xdotool windowactivate "$WINDOW" 2>/dev/null
  wait_until 5 "game window active" window_active
}

# Whether the letter stays where it is for $1 ms: an observation window, some frames long.
letter_still_for() {
  local top
  letter_top
  top=$LETTER_TOP
  [[ "$top" != none ]] || return 1
  sleep "$(awk -v ms="$1" 'BEGIN { print ms / 1000 }')"
  letter_top
  [[ "$LETTER_TOP" == "$top" ]]
}

# CPU time process $1 has used, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Shared by the end-to-end tests: a private X server with a window manager, the game run in a
# temporary directory, keys held until the game has seen them, and pixel checks. Every wait is
# a condition with a deadline. A failed test keeps its work directory (screenshots, each
# game's Log.txt, stdout and stderr) and says where it is. Sourced with the game binary as $1.

set -u

GAME=$(realpath "$1")
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d /tmp/porukami-e2e.XXXXXX)
# Reads the screen in milliseconds, where a screenshot takes a tenth of a second.
X_PROBE=${X_PROBE:-$E2E_DIR/../../build/tests/e2e/x_probe}
SHOT_DIR=${SHOT_DIR:-$WORK/shots}
mkdir -p "$SHOT_DIR"
unset WAYLAND_DISPLAY
STARTED_PIDS=()

# Also ends the test from inside a $(...), where exit alone would end only that subshell.
fail() {
  echo "FAIL: $*" >&2
  touch "$WORK/failed"
  if ((BASHPID != $$)); then kill -TERM $$; fi
  exit 1
}
trap 'exit 1' TERM

note() { echo "-- $*"; }

cleanup() {
  local status=$? pid
  for pid in "${STARTED_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${STARTED_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  # The Wine server and its helpers of this test's games.
  if [[ -n "${WINEPREFIX:-}" ]]; then wineserver -k 2>/dev/null; fi
  if ((status == 0)) && [[ ! -e "$WORK/failed" ]]; then
    rm -rf "$WORK"
  else
    echo "kept for a look: $WORK (screenshots in $SHOT_DIR; each game's Log.txt, stdout.txt and stderr.txt in its directory)" >&2
  fi
}
trap cleanup EXIT

# Polls "$@" every 50 ms until it succeeds; fails with "$2" after $1 seconds.
wait_until() {
  local limit=$1 what=$2 start
  shift 2
  start=$(now_ms)
  until "$@"; do
    (($(now_ms) - start < limit * 1000)) || fail "$what: not within $limit s"
    sleep 0.05
  done
}

# The lock is per user, whatever the environment, so a copy the developer is playing would
# stand in for the test's own.
require_no_running_copy() {
  # A Windows copy's lock lives in the Wine prefix, which is the test's own.
  [[ "$GAME" == *.exe ]] && return
  if pgrep -u "$(id -u)" -x porukami >/dev/null; then
    echo "a copy of porukami is running as this user; close it before the end-to-end tests" >&2
    exit 1
  fi
}

require_tools() {
  local tool missing=()
  for tool in Xvfb openbox xdotool import convert xprop xmessage; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  [[ -x "$X_PROBE" ]] || missing+=("x_probe (build the tests: it is $X_PROBE)")
  if ((${#missing[@]})); then
    # A developer machine without them skips; CI must have them.
    echo "missing ${missing[*]} (install xvfb openbox xdotool imagemagick x11-utils)" >&2
    if [[ "${CI:-}" == true ]]; then exit 1; fi
    exit 77
  fi
}

window_manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
window_manager_has_clients() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q '0x'; }
window_manager_has_no_clients() { ! window_manager_has_clients; }

# Starts Xvfb on a display number it picks itself, then openbox unless told "bare".
start_x() {
  require_tools
  require_no_running_copy
  local fifo="$WORK/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$WORK/xvfb.log" 2>&1 &
  STARTED_PIDS+=($!)
  local number
  read -r -t 10 number <"$fifo" || fail "Xvfb did not start"
  export DISPLAY=":$number"
  if [[ "${1:-}" != bare ]]; then
    openbox >"$WORK/openbox.log" 2>&1 &
    STARTED_PIDS+=($!)
    wait_until 10 "openbox up" window_manager_up
    # openbox names itself before it takes map requests, and drops one that comes too early: the
    # window then stays unmapped for good, and SDL waits for it forever. Once it has managed a
    # window, it takes them all; a probe window it dropped is tried again.
    local start probe managed=0
    start=$(now_ms)
    until ((managed)); do
      (($(now_ms) - start < 30000)) || fail "openbox managing windows: not within 30 s"
      xmessage -name porukami-wm-probe probe >/dev/null 2>&1 &
      probe=$!
      local tries
      for tries in $(seq 40); do
        if window_manager_has_clients; then
          managed=1
          break
        fi
        sleep 0.05
      done
      kill "$probe"
      wait "$probe" 2>/dev/null
    done
    wait_until 10 "openbox done with its probe window" window_manager_has_no_clients
  fi
  note "X server on $DISPLAY"
}

# Runs the game in directory $1 (made if needed); sets GAME_PID, and the game's stdout, stderr
# and exit status go to files in that directory. A Windows game (.exe) runs under Wine, whose
# loader becomes the game's process.
start_game() {
  local dir=$1
  mkdir -p "$dir"
  if [[ "$GAME" == *.exe ]]; then
    use_wine_prefix
    (cd "$dir" && exec wine "$GAME" >stdout.txt 2>stderr.txt) &
  else
    (cd "$dir" && exec "$GAME" >stdout.txt 2>stderr.txt) &
  fi
  GAME_PID=$!
  STARTED_PIDS+=("$GAME_PID")
  GAME_DIR=$dir
}

# Windows games run in the Wine prefix PORUKAMI_WINEPREFIX names (made once for a whole run:
# wineboot takes seconds), else in one made for this test. Each test gets a Wine server of its
# own on its own X server, started before the first game so that the game's timings are its own.
use_wine_prefix() {
  [[ -n "${WINE_READY:-}" ]] && return
  command -v wine >/dev/null || {
    echo "missing wine (install wine wine64)" >&2
    if [[ "${CI:-}" == true ]]; then exit 1; fi
    exit 77
  }
  export WINEDEBUG=-all WINEPREFIX=${PORUKAMI_WINEPREFIX:-$WORK/wineprefix}
  if [[ ! -e "$WINEPREFIX/system.reg" ]]; then
    WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "cannot make a Wine prefix"
  fi
  wine cmd /c exit >>"$WORK/wineboot.log" 2>&1 || fail "Wine does not start"
  WINE_READY=1
}

# Waits up to $2 seconds (default 10) for the game $1 to end; sets EXIT_STATUS to its exit
# status, or "timeout".
wait_exit() {
  local pid=$1 limit=${2:-10} waited=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
    if ((waited > limit * 10)); then
      EXIT_STATUS=timeout
      return
    fi
  done
  wait "$pid"
  EXIT_STATUS=$?
}

# Sets WINDOW to the game's window once one is mapped, and WINDOW_AT to where its drawing area
# lies on the screen; fails after $1 seconds (default 20: a busy window manager maps it late).
wait_window() {
  local limit=${1:-20} start
  start=$(now_ms)
  until WINDOW=$(xdotool search --onlyvisible --name '^DxLib$' 2>/dev/null | head -1) && [[ -n "$WINDOW" ]]; do
    (($(now_ms) - start < limit * 1000)) ||
      fail "no DxLib window within $limit s; game stderr: $(cat "$GAME_DIR/stderr.txt" 2>/dev/null)"
    sleep 0.05
  done
  find_drawing_area
}

# Sets WINDOW_AT to where the drawing area of WINDOW lies on the screen now. Under Wine the
# window's sunken edge lies inside the X window, evenly around the drawing area.
find_drawing_area() {
  local wine=0
  [[ "$GAME" == *.exe ]] && wine=1
  WINDOW_AT=$(xwininfo -id "$WINDOW" | awk -v wine=$wine '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { if (wine && w > 640) x += int((w - 640) / 2); if (wine && h > 480) y += int((h - 480) / 2); print "+" x "+" y }')
}

window_count() { xdotool search --onlyvisible --name '^DxLib$' 2>/dev/null | wc -l; }
no_window() { (($(window_count) == 0)); }

# xdotool "$@", given 10 s: its --sync waits on the window manager, and would wait forever.
xdo() { timeout 10 xdotool "$@" || fail "xdotool $*: not done within 10 s"; }

# Holds key $1 for 100 ms, six frames, for keys that are to change nothing: there is nothing on
# the screen to wait for, and a press the game missed could only let a fault pass.
press() {
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
}

# Holds key $1 down until "${@:4}" succeeds, within $2 seconds (what for: $3), then lets it go.
press_until() {
  local key=$1 limit=$2 what=$3
  shift 3
  xdotool keydown "$key"
  wait_until "$limit" "$what" "$@"
  xdotool keyup "$key"
}

# Saves the game's drawing area as $SHOT_DIR/$1.png (SHOT_DIR defaults to $WORK). Taken from
# the screen, not the window: a window that goes away during the capture makes import wait for
# a mouse click.
shot() {
  local file="$SHOT_DIR/$1.png"
  timeout 10 import -window root -crop "640x480$WINDOW_AT" +repage "$file" 2>/dev/null || fail "cannot capture the screen"
  echo "$file"
}

# "count colour" lines of every colour in image $1, optionally cropped to geometry $2.
colours() {
  local crop=()
  if [[ -n "${2:-}" ]]; then crop=(-crop "$2" +repage); fi
  convert "$1" "${crop[@]}" -format %c histogram:info:- |
    sed -E 's/^ *([0-9]+):.*(#[0-9A-F]{6}).*/\1 \2/'
}

# Number of pixels of colour $2 (#RRGGBB) in image $1, optionally cropped to $3.
count_colour() { colours "$1" "${3:-}" | awk -v c="$2" '$2 == c { n = $1 } END { print n + 0 }'; }

# Fails unless image $1 holds only the colours listed after it.
only_colours() {
  local image=$1
  shift
  local allowed=" $* " line
  while read -r line; do
    [[ "$allowed" == *" ${line#* } "* ]] || fail "$(basename "$image") has a pixel colour outside {$*}: $line"
  done < <(colours "$image")
}

# Bounding box "width height left top" of the pixels of colour $2 in image $1, or "none".
box_of() {
  local box
  box=$(convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%@' info: 2>/dev/null)
  if [[ -z "$box" || "$box" == 0x0* ]]; then
    echo none
    return
  fi
  echo "$box" | sed -E 's/([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)/\1 \2 \3 \4/'
}

now_ms() { date +%s%3N; }

# After a close made at $1 (ms) by $2: the window is gone at once, and the game ends with 0 about
# three seconds later.
expect_closed_then_exit() {
  local closed=$1 how=$2 took
  wait_until 2 "window gone after $how" no_window
  wait_exit "$GAME_PID" 8
  took=$(($(now_ms) - closed))
  [[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS after closing"
  ((took >= 2500 && took <= 5000)) || fail "ended $took ms after closing, not about 3 s"
}

# Waits up to $1 seconds for a capture named $2 in which colour $3 shows; prints its file.
wait_for_colour() {
  local limit=$1 name=$2 colour=$3 start file
  start=$(now_ms)
  while (($(now_ms) - start < limit * 1000)); do
    file=$(shot "$name")
    if (($(count_colour "$file" "$colour") > 0)); then
      echo "$file"
      return
    fi
    sleep 0.05
  done
  fail "no $colour pixel in $limit s"
}

# Sets LETTER_TOP to the top edge of the green letter on the screen now ("none" when not in
# view), LETTER_BOX to its "w h left top", and SHOT_MS to the moment it was read. With a name
# ($1), also keeps a screenshot of that name.
letter_top() {
  local before after
  before=$(now_ms)
  LETTER_BOX=$(probe box '00FF00')
  after=$(now_ms)
  SHOT_MS=$(((before + after) / 2))
  if [[ "$LETTER_BOX" == none ]]; then LETTER_TOP=none; else LETTER_TOP=$(echo "$LETTER_BOX" | awk '{ print $4 }'); fi
  if [[ -n "${1:-}" ]]; then shot "$1" >/dev/null; fi
}

# x_probe box|count over the drawing area ($3 a part of it as "W H X Y", default the whole),
# colour $2 as RRGGBB.
probe() {
  local what=$1 colour=$2 area=${3:-640 480 0 0} ax ay w h x y
  ax=${WINDOW_AT#+}
  ay=${ax#*+}
  ax=${ax%%+*}
  read -r w h x y <<<"$area"
  "$X_PROBE" "$what" $((ax + x)) $((ay + y)) "$w" "$h" "$colour"
}

# Fails unless "ポルカミ" in title image $1 are four different glyphs, none nearly empty: a face
# without Japanese glyphs repeats one box.
expect_title_glyphs() {
  local title=$1 i cell
  local -A seen=()
  for i in 0 1 2 3; do
    cell=$(convert "$title" -crop "32x32+$((150 + i * 32))+160" +repage -depth 8 gray:- | md5sum | cut -d' ' -f1)
    [[ -z "${seen[$cell]:-}" ]] || fail "title glyphs $i and ${seen[$cell]} are the same picture"
    seen[$cell]=$i
    (($(count_colour "$title" '#FFFFFF' "32x32+$((150 + i * 32))+160") > 40)) || fail "title glyph $i nearly empty"
  done
}

# Clicks the close button, which openbox puts at the right end of the title bar. The window
# manager may set the frame's extents a moment after the window is up.
click_close_box() {
  local left right top bottom x y w
  wait_until 5 "a frame around the window" window_has_frame
  read -r left right top bottom < <(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | sed -E 's/.*= //; s/,//g')
  read -r x y w < <(xwininfo -id "$WINDOW" |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /^ *Width:/ { w = $NF } END { print x, y, w }')
  xdo mousemove --sync $((x + w + right - 11)) $((y - top / 2)) click 1
}
window_has_frame() { [[ "$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS)" == *=* ]]; }

# Whether the screen now shows the title's first line.
title_shown() { (($(probe count FFFFFF '640 32 0 160') > 0)); }
title_gone() { ! title_shown; }

# The frame rate the game reports for its run, from the Log.txt in directory $1, in frames per
# second; the statistics are written once its window is closed or the game is over.
reported_fps() {
  awk '/^frame interval/ { for (i = 1; i <= NF; ++i) if ($i == "mean") print 1000 / $(i + 1) }' "$1/Log.txt"
}

# Types letters until one hits the falling letter, reading each press's outcome from the screen.
# A key is held until two more frames have shown since it went down: the second of them was
# made after the game had seen the key. Sets HIT_KEY to the key that hit, or fails.
type_until_hit() {
  local letters=abcdefghijklmnopqrstuvwxyz i key down_top
  HIT_KEY=
  wait_until 5 "letter in view" letter_in_view
  for ((i = 0; i < 26; ++i)); do
    key=${letters:i:1}
    xdotool keydown "$key"
    letter_top
    down_top=$LETTER_TOP
    [[ "$down_top" != none ]] || { xdotool keyup "$key"; fail "the letter left the view before a key hit it"; }
    wait_until 5 "a frame with $key down" letter_moved_from "$down_top"
    [[ "$LETTER_TOP" == none ]] || ((LETTER_TOP < down_top)) ||
      wait_until 5 "a second frame with $key down" letter_moved_from "$LETTER_TOP"
    xdotool keyup "$key"
    if [[ "$LETTER_TOP" == none ]] || ((LETTER_TOP < down_top)); then
      HIT_KEY=$key
      return
    fi
  done
  fail "no letter key hit the falling letter"
}
# Whether a fresh reading finds the letter's top edge at $1 or below.
letter_below() {
  letter_top
  [[ "$LETTER_TOP" != none ]] && ((LETTER_TOP >= $1))
}
# Whether $2 ms have passed since $1 (ms).
elapsed_since() { (($(now_ms) - $1 >= $2)); }
letter_in_view() {
  letter_top
  [[ "$LETTER_TOP" != none ]]
}
# Whether a fresh reading shows the letter somewhere other than at top edge $1.
letter_moved_from() {
  letter_top
  [[ "$LETTER_TOP" == none ]] || ((LETTER_TOP != $1))
}

# Starts the game in $WORK/$1, waits for its title screen and sets WINDOW.
start_to_title() {
  start_game "$WORK/$1"
  wait_window
  wait_for_colour 5 "$1-title" '#FFFFFF' >/dev/null
}

# Holds Enter until the title is gone, then waits until the falling letter is wholly in view:
# its top edge read off a letter cut by the window's edge would be the edge's.
start_play() {
  press_until Return 5 "title gone after Enter" title_gone
  wait_until 5 "letter wholly in view" letter_below 1
  shot play-start >/dev/null
}

#!/bin/bash
# On a display without MIT-SHM, as a remote one is, the game falls back to SDL's own window
# surface: the title shows with its Japanese glyphs, Enter starts play, the letter falls, and the
# close box ends the game as usual.
source "$(dirname "$0")/harness.sh" "$1"

# The harness starts Xvfb by name: this one comes first on the PATH and takes MIT-SHM away.
real_xvfb=$(command -v Xvfb) || fail "no Xvfb"
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nexec %q "$@" -extension MIT-SHM\n' "$real_xvfb" >"$WORK/bin/Xvfb"
chmod +x "$WORK/bin/Xvfb"
PATH=$WORK/bin:$PATH
start_x
xdpyinfo -queryExtensions | grep -q MIT-SHM && fail "the X server still offers MIT-SHM"

start_to_title game
grep -q "SDL's window surface instead" "$WORK/game/Log.txt" || fail "Log.txt does not tell of the fallback"
expect_title_glyphs "$(shot title)"

start_play
letter_top fall-1
first=$LETTER_TOP
[[ "$first" != none ]] || fail "letter not visible while falling"
wait_until 5 "letter fallen 60 px" letter_below $((first + 60))
only_colours "$(shot play)" '#000000' '#00FF00'

click_close_box
expect_closed_then_exit "$(now_ms)" "the close box"
note "pass"

#!/bin/bash
# 60 s of random key presses and releases, 15 s on the title and 45 s in play: every letter,
# both Enter keys, Escape, F-keys, Alt+Enter, Tab, arrows, many keys held at once and then all
# released. The game stays alive in a 640x480 window that never goes full screen, and the score
# at game over equals the hits the test made. The game's time() is fixed, so the test knows
# every letter to come: the mash never touches the letters that could score, and the test
# types each letter on purpose, holding its key until the hit shows. The game-over line is then compared with that of a second game
# on the same seed with the same number of hits typed calmly.
source "$(dirname "$0")/faults_lib.sh" "$@"
seed=424242
start_x

expect_window_intact() {
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended during the mash ($1)"
  local size
  size=$(xwininfo -id "$WINDOW" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [[ "$size" == 640x480 ]] || fail "window is $size ($1)"
  ! xprop -id "$WINDOW" _NET_WM_STATE | grep -q FULLSCREEN || fail "window went full screen ($1)"
  window_active || fail "the game's window lost the focus ($1)"
}

letters=(a b c d e f g h i j k l m n o p q r s t u v w x y z)
others=(Left Right Up Down BackSpace 1 2 3 F1 F2 F3 F5 F6 F7 F8 F9 F10 F11 F12)
# Only tapped, never held: held, they repeat, and with the Alt of an Alt+Enter they would make
# the window manager's Alt+F4 (close), Alt+Escape, Alt+Tab or Alt+Space.
tapped_only=(F4 Escape Tab space)
HELD=()
# A burst of keys held at once, let go of once BURST_UNTIL (ms) has passed.
BURST=()
BURST_UNTIL=0

# One random mash action; letters in $1 (a string of key names) are left alone. Enter, also
# that of Alt+Enter, only when $2 is "yes": on the title it starts play. No action waits, so the
# test reads the screen between any two. Sets PRESSED_LAST when the action ends with a key going
# down, which a letter typed right after could share a frame with.
mash_once() {
  local spared=" $1 " enter_ok=$2 pool=() key
  PRESSED_LAST=no
  for key in "${letters[@]}"; do [[ "$spared" == *" $key "* ]] || pool+=("$key"); done
  pool+=("${others[@]}")
  if [[ "$enter_ok" == yes ]]; then pool+=(Return KP_Enter); fi
  if ((${#BURST[@]} && $(now_ms) >= BURST_UNTIL)); then
    xdotool keyup --delay 0 "${BURST[@]}"
    BURST=()
    return
  fi
  case $((RANDOM % 10)) in
    0)
      # Many keys at once, held for 0.1 to 0.3 s, then all released.
      ((${#BURST[@]} == 0)) || return 0
      local i
      for i in $(seq $((6 + RANDOM % 10))); do BURST+=("${pool[RANDOM % ${#pool[@]}]}"); done
      xdotool keydown --delay 0 "${BURST[@]}"
      BURST_UNTIL=$(($(now_ms) + 100 * (RANDOM % 3 + 1)))
      PRESSED_LAST=yes
      ;;
    1) if [[ "$enter_ok" == yes ]]; then xdotool key alt+Return; fi ;;
    2 | 3)
      key=${pool[RANDOM % ${#pool[@]}]}
      xdotool keydown "$key"
      HELD+=("$key")
      PRESSED_LAST=yes
      ;;
    4)
      if ((${#HELD[@]})); then xdotool keyup "${HELD[@]}"; fi
      HELD=()
      ;;
    5) xdotool key "${tapped_only[RANDOM % ${#tapped_only[@]}]}" ;;
    *) xdotool key --delay $((RANDOM % 60)) "${pool[RANDOM % ${#pool[@]}]}" ;;
  esac
}

# Lets go of held keys that might score now; with "all", of every held key.
release_spared() {
  local spared=" $1 " held=() burst=() key
  for key in "${HELD[@]}"; do
    if [[ "$1" == all || "$spared" == *" $key "* ]]; then xdotool keyup "$key"; else held+=("$key"); fi
  done
  for key in "${BURST[@]}"; do
    if [[ "$1" == all || "$spared" == *" $key "* ]]; then xdotool keyup "$key"; else burst+=("$key"); fi
  done
  HELD=("${held[@]}")
  BURST=("${burst[@]}")
}

start_seeded_game "$WORK/mash" "$seed"
wait_window
wait_for_colour 5 mash-title '#FFFFFF' >/dev/null

note "15 s on the title"
start=$(now_ms)
checked=$start
while (($(now_ms) - start < 15000)); do
  mash_once "" no
  if (($(now_ms) - checked > 3000)); then
    expect_window_intact title
    title_shown || fail "the title went during the mash"
    checked=$(now_ms)
  fi
done
release_spared all
expect_window_intact "end of the title"
title_shown || fail "the title went during the mash"

# A letter is typed half way down, so that the mash has the time above it; higher once it falls
# so fast ($1 px/s) that, from one reading of the screen to the next and the typing after it
# (twice the test's slowest step, $2 ms), it could reach the bottom. Below 1 even a letter just
# in view could: the play is then let go early, rather than typed into a game over. Sets AT.
typed_at() {
  AT=$((440 - $1 * 2 * $2 / 1000))
  ((AT <= 240)) || AT=240
}

note "45 s of play"
press_until Return 5 "title gone after Enter" title_gone
play_start=$(now_ms)
hits=0
letting_go=no
# Fall rates in px/s: the current letter's fastest reading, the last one read and whose it was,
# and that of letter 0, which falls a pixel a frame (until read, the 60 frames a second the game
# paces itself to).
prev_top=none prev_ms=0 slowest_ms=0 letter_rate=0 last_rate=60 last_rate_of=0 frame_rate=60
while true; do
  spared="${LETTER_KEYS[hits]} ${LETTER_KEYS[hits + 1]} ${LETTER_KEYS[hits + 2]}"
  release_spared "$spared"
  mash_once "$spared" yes
  now=$(now_ms)
  if ((now - checked > 3000)); then expect_window_intact play; checked=$(now_ms); fi
  letter_top
  step_ms=$((prev_ms ? SHOT_MS - prev_ms : 0))
  ((step_ms <= slowest_ms)) || slowest_ms=$step_ms
  prev_ms=$SHOT_MS
  # What the test saw, kept with a failed run.
  echo "$((now - play_start)) ms: $hits hits, letter at ${LETTER_BOX// /,}, step $step_ms ms" >>"$WORK/mash-trace.txt"
  # The game-over picture may keep the bottom of the last letter.
  if over_line_shown; then
    [[ "$letting_go" == yes ]] || fail "game over: letter $hits ($(letter_key "$hits")) fell untyped"
    break
  elif [[ "$LETTER_TOP" == none ]]; then
    # The next letter, still above the view.
    prev_top=none
    continue
  fi
  if [[ "$prev_top" != none ]] && ((prev_top >= 1 && LETTER_TOP > prev_top && step_ms > 0)); then
    rate=$(((LETTER_TOP - prev_top) * 1000 / step_ms))
    ((rate <= letter_rate)) || letter_rate=$rate
  fi
  prev_top=$LETTER_TOP
  # A letter not yet read falls at most a pixel a frame faster for each hit since the last one read.
  typed_at $((letter_rate ? letter_rate : last_rate + frame_rate * (hits + 1 - last_rate_of))) "$slowest_ms"
  if [[ "$letting_go" == yes ]]; then
    # The last letter falls untouched past the bottom.
    ((now - play_start < 60000)) || fail "no game over 15 s after the last hit"
  elif ((LETTER_TOP >= AT)); then
    expect_seeded_letter "$hits"
    if ((now - play_start >= 45000)); then
      letting_go=yes
    elif ((AT < 1)); then
      note "play let go after $((now - play_start)) ms: too fast for the test's slowest step of $slowest_ms ms"
      letting_go=yes
    else
      # A press of its own, in a frame after every mash event; the same key as the last letter's
      # is to have been seen up first.
      if [[ "$PRESSED_LAST" == yes ]] || { ((hits > 0)) && [[ "${LETTER_KEYS[hits]}" == "${LETTER_KEYS[hits - 1]}" ]]; }; then
        wait_two_frames
      fi
      type_seeded_letter "$hits"
      hits=$((hits + 1))
      if ((letter_rate)); then
        last_rate=$letter_rate last_rate_of=$hits
        ((hits > 1)) || frame_rate=$letter_rate
      fi
      letter_rate=0 prev_top=none prev_ms=0
    fi
  fi
done
release_spared all
OVER_SHOT=$(shot mash-over)
convert "$OVER_SHOT" -crop 640x32+0+200 +repage "$WORK/mash-score.png"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS after the mash"
note "mash made $hits hits; letter $((last_rate_of - 1)), the last one read falling, fell at about $last_rate px/s; the slowest step between two readings took $slowest_ms ms"

note "the same seed, $hits hits typed calmly"
start_seeded_game "$WORK/calm" "$seed"
wait_window
wait_for_colour 5 calm-title '#FFFFFF' >/dev/null
press_until Return 5 "title gone after Enter" title_gone
for ((k = 0; k < hits; ++k)); do
  # Well in view, where the next letter starts above it.
  wait_until 10 "letter $k in view" letter_below 40
  type_seeded_letter "$k"
done
wait_over_line 15 calm-over
convert "$OVER_SHOT" -crop 640x32+0+200 +repage "$WORK/calm-score.png"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS after the calm game"
difference=$(compare -metric AE "$WORK/mash-score.png" "$WORK/calm-score.png" null: 2>&1)
[[ "$difference" == 0 ]] || fail "the mashed game's score differs from that of $hits calm hits ($difference pixels)"
note "pass: score at game over equals the $hits hits made"

#!/bin/bash
# 60 s of random key presses and releases, 15 s on the title and 45 s in play: every letter,
# both Enter keys, Escape, F-keys, Alt+Enter, Tab, arrows, many keys held at once and then all
# released. The game stays alive in a 640x480 window that never goes full screen, and the score
# at game over equals the hits the test made. The game's time() is fixed, so the test knows
# every letter to come: the mash never touches the letters that could score, and the test
# types each letter on purpose. The game-over line is then compared with that of a second game
# on the same seed with the same number of hits typed calmly.
source "$(dirname "$0")/faults_lib.sh" "$@"
seed=424242
start_x

speed_after() {
  local hits=$1 speed=1
  while ((speed * (speed + 3) / 2 <= hits)); do speed=$((speed + 1)); done
  echo "$speed"
}

# A letter typed on purpose: let go of it first, for a press of its own in a quiet frame.
# Sets TYPED_MS to the moment of the press, when the next letter starts to fall.
type_letter() {
  xdotool keyup "$1"
  sleep 0.08
  TYPED_MS=$(now_ms)
  press "$1"
  sleep 0.05
}

expect_window_intact() {
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended during the mash ($1)"
  local size
  size=$(xwininfo -id "$WINDOW" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [[ "$size" == 640x480 ]] || fail "window is $size ($1)"
  ! xprop -id "$WINDOW" _NET_WM_STATE | grep -q FULLSCREEN || fail "window went full screen ($1)"
}

# Waits for the game-over line; sets OVER_SHOT.
wait_game_over() {
  local start
  start=$(now_ms)
  while (($(now_ms) - start < 15000)); do
    OVER_SHOT=$(shot "$1")
    (($(count_colour "$OVER_SHOT" '#FFFFFF' 640x32+0+200) > 0)) && return
    sleep 0.05
  done
  fail "no game over within 15 s"
}

letters=(a b c d e f g h i j k l m n o p q r s t u v w x y z)
others=(Left Right Up Down BackSpace 1 2 3 F1 F2 F3 F5 F6 F7 F8 F9 F10 F11 F12)
# Only tapped, never held: held, they repeat, and with the Alt of an Alt+Enter they would make
# the window manager's Alt+F4 (close), Alt+Escape, Alt+Tab or Alt+Space.
tapped_only=(F4 Escape Tab space)
HELD=()

# One random mash action; letters in $1 (a string of key names) are left alone. Enter, also
# that of Alt+Enter, only when $2 is "yes": on the title it starts play.
mash_once() {
  local spared=" $1 " enter_ok=$2 pool=() key
  for key in "${letters[@]}"; do [[ "$spared" == *" $key "* ]] || pool+=("$key"); done
  pool+=("${others[@]}")
  if [[ "$enter_ok" == yes ]]; then pool+=(Return KP_Enter); fi
  case $((RANDOM % 10)) in
    0)
      # Many keys at once, held, then all released.
      local burst=() i
      for i in $(seq $((6 + RANDOM % 10))); do burst+=("${pool[RANDOM % ${#pool[@]}]}"); done
      xdotool keydown "${burst[@]}"
      sleep 0.$((RANDOM % 3 + 1))
      xdotool keyup "${burst[@]}"
      ;;
    1) if [[ "$enter_ok" == yes ]]; then xdotool key alt+Return; fi ;;
    2 | 3)
      key=${pool[RANDOM % ${#pool[@]}]}
      xdotool keydown "$key"
      HELD+=("$key")
      ;;
    4)
      if ((${#HELD[@]})); then xdotool keyup "${HELD[@]}"; fi
      HELD=()
      ;;
    5) xdotool key "${tapped_only[RANDOM % ${#tapped_only[@]}]}" ;;
    *) xdotool key --delay $((RANDOM % 60)) "${pool[RANDOM % ${#pool[@]}]}" ;;
  esac
}

# Drops held keys that might score.
release_spared() {
  local spared=" $1 " kept=() key
  for key in "${HELD[@]}"; do
    if [[ "$spared" == *" $key "* ]]; then xdotool keyup "$key"; else kept+=("$key"); fi
  done
  HELD=("${kept[@]}")
}

start_seeded_game "$WORK/mash" "$seed"
wait_window
wait_for_colour 5 mash-title '#FFFFFF' >/dev/null

note "15 s on the title"
start=$(now_ms)
checked=$start
while (($(now_ms) - start < 15000)); do
  mash_once "" no
  if (($(now_ms) - checked > 3000)); then expect_window_intact title; checked=$(now_ms); fi
done
if ((${#HELD[@]})); then xdotool keyup "${HELD[@]}"; fi
HELD=()
expect_window_intact "end of the title"

note "45 s of play"
sleep 0.1
press Return
play_start=$(now_ms)
letter_start=$play_start
hits=0
letting_go=no
while true; do
  spared="$(letter_key "$hits") $(letter_key $((hits + 1))) $(letter_key $((hits + 2)))"
  release_spared "$spared"
  mash_once "$spared" yes
  now=$(now_ms)
  speed=$(speed_after "$hits")
  fall_ms=$(((530 / speed + 1) * 1000 / 60))
  if [[ "$letting_go" == yes ]]; then
    # The last letter falls untouched past the bottom.
    ((now - letter_start > fall_ms + 300)) && break
  elif ((now - letter_start > fall_ms / 2)); then
    # Half way down: a mash action in progress may take a few tenths of a second more.
    if ((now - play_start >= 45000)); then
      letting_go=yes
    else
      type_letter "$(letter_key "$hits")"
      hits=$((hits + 1))
      letter_start=$TYPED_MS
    fi
  fi
  if ((now - checked > 3000)); then expect_window_intact play; checked=$(now_ms); fi
done
if ((${#HELD[@]})); then xdotool keyup "${HELD[@]}"; fi
wait_game_over mash-over
convert "$OVER_SHOT" -crop 640x32+0+200 +repage "$WORK/mash-score.png"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS after the mash"
note "mash made $hits hits"

note "the same seed, $hits hits typed calmly"
start_seeded_game "$WORK/calm" "$seed"
wait_window
wait_for_colour 5 calm-title '#FFFFFF' >/dev/null
press Return
sleep 0.2
for k in $(seq 0 $((hits - 1))); do type_letter "$(letter_key "$k")"; done
wait_game_over calm-over
convert "$OVER_SHOT" -crop 640x32+0+200 +repage "$WORK/calm-score.png"
wait_exit "$GAME_PID" 6
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS after the calm game"
difference=$(compare -metric AE "$WORK/mash-score.png" "$WORK/calm-score.png" null: 2>&1)
[[ "$difference" == 0 ]] || fail "the mashed game's score differs from that of $hits calm hits ($difference pixels)"
note "pass: score at game over equals the $hits hits made"

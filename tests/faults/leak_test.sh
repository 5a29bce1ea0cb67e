#!/bin/bash
# valgrind over a full game (title, play with hits, game over, the pause, shutdown): no block
# lost with a frame of the project's own code on its allocation stack. Blocks lost entirely
# inside the system's libraries (X11, fontconfig, SDL's own set-up) are counted, not failed.
source "$(dirname "$0")/faults_lib.sh" "$@"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
command -v valgrind >/dev/null || { echo "missing valgrind" >&2; [[ "${CI:-}" == true ]] && exit 1; exit 77; }
start_x

# Seeded, so that the letters are known and each can be typed until it is hit.
start_seeded_game "$WORK/game" 97531 valgrind --leak-check=full --show-leak-kinds=definite,indirect \
  --num-callers=40 --child-silent-after-fork=yes --fullpath-after="$source_root/" --log-file="$WORK/valgrind.txt"
# Under valgrind the game runs many times slower: the deadlines are long, and only for failing.
wait_window 60
wait_for_colour 30 title '#FFFFFF' >/dev/null
press_until Return 30 "title gone after Enter" title_gone
# Hits, so that the speed goes up and many texts pass through the text cache.
hits=26
for ((k = 0; k < hits; ++k)); do
  wait_until 60 "letter $k in view" letter_below 40
  type_seeded_letter "$k" 30
done
wait_over_line 60 over
wait_exit "$GAME_PID" 90
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS under valgrind: $(tail -5 "$WORK/valgrind.txt")"
note "$hits hits, game over, exit 0"

# One loss record per paragraph. It is ours when the project's code called the allocator itself,
# or when the allocation was made on a per-frame path, where a leak would grow over a game.
# Libraries' own one-time state set up under StartPlatform (SDL's D-Bus connection, say) is
# counted in the summary but not failed. SDL's D-Bus start also forks a child that would report
# the parent's running threads as lost: children are left out.
ours=$(awk -v RS= '/(definitely|indirectly) lost/ {
  n = split($0, line, "\n")
  for (i = 1; i <= n && line[i] !~ /: (malloc|calloc|realloc|operator new)/; ++i) {}
  caller = line[i + 1]
  if (caller !~ /\(in \/usr\/lib/ && caller !~ /\(in \/lib/ || $0 ~ /(DrawFormattedText|TextRenderer::Render|PresentFrame|ClearDrawSurface|HandleWindowMessages|GetKeySnapshot|RunGameStep)/) {
    print; print ""
  }
}' "$WORK/valgrind.txt")
summary=$(grep -E 'definitely lost:|indirectly lost:' "$WORK/valgrind.txt" | sed 's/^==[0-9]*== *//' | tr '\n' ';')
note "valgrind: $summary"
[[ -z "$ours" ]] || fail "leaks in the project's code:
$ours"
note "pass: no leak in the project's code"

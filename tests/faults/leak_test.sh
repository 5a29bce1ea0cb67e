#!/bin/bash
# valgrind over a full game (title, play with hits, game over, the pause, shutdown): no block
# lost with a frame of the project's own code on its allocation stack. Blocks lost entirely
# inside the system's libraries (X11, fontconfig, SDL's own set-up) are counted, not failed.
source "$(dirname "$0")/faults_lib.sh" "$@"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
command -v valgrind >/dev/null || { echo "missing valgrind" >&2; [[ "${CI:-}" == true ]] && exit 1; exit 77; }
start_x

mkdir -p "$WORK/game"
(cd "$WORK/game" && exec valgrind --leak-check=full --show-leak-kinds=definite,indirect --num-callers=40 \
  --child-silent-after-fork=yes --fullpath-after="$source_root/" --log-file="$WORK/valgrind.txt" "$GAME" >stdout.txt 2>stderr.txt) &
GAME_PID=$!
STARTED_PIDS+=("$GAME_PID")
GAME_DIR=$WORK/game
wait_window 30
wait_for_colour 20 title '#FFFFFF' >/dev/null
press Return
# Every letter twice, so that hits happen and many texts pass through the text cache.
for letter in a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t u v w x y z; do
  press "$letter"
done
wait_exit "$GAME_PID" 90
[[ "$EXIT_STATUS" == 0 ]] || fail "exit status $EXIT_STATUS under valgrind: $(tail -5 "$WORK/valgrind.txt")"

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

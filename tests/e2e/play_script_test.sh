#!/bin/bash
# scripts/play.sh, run as a newcomer would from a copy of the repository, builds and starts the
# game; after a game the copy's work tree is as clean as before, with Log.txt in build/.
source "$(dirname "$0")/harness.sh" "$1"
start_x

repo=$(git -C "$E2E_DIR" rev-parse --show-toplevel)
copy=$WORK/repository
mkdir "$copy"
# The files as they stand in the work tree, committed in a repository of their own.
git -C "$repo" ls-files -z --cached --others --exclude-standard |
  (cd "$repo" && xargs -0 cp --parents -t "$copy" 2>/dev/null)
[[ -x "$copy/scripts/play.sh" ]] || fail "could not copy the repository at $repo"
git -C "$copy" init -q
git -C "$copy" add -A
git -C "$copy" -c user.name=test -c user.email=test@localhost commit -qm copy

GAME=$copy/scripts/play.sh
start_game "$WORK/play"
note "building with play.sh"
wait_window 600
wait_for_colour 5 title '#FFFFFF' >/dev/null
xdo windowactivate --sync "$WINDOW" key alt+F4
expect_closed_then_exit "$(now_ms)" Alt+F4

[[ -z "$(git -C "$copy" status --porcelain)" ]] || fail "play.sh left the work tree changed: $(git -C "$copy" status --porcelain)"
[[ -f "$copy/build/Log.txt" ]] || fail "no Log.txt in build/"
note "pass"

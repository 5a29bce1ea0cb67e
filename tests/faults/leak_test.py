"""valgrind over a full game (title, play with hits, game over, the pause, shutdown): no block
lost with a frame of the project's own code on its allocation stack, and the score at game over
is that of the hits the test saw. Blocks lost entirely inside the system's libraries (X11,
fontconfig, SDL's own set-up) are counted, not failed."""

import re
from pathlib import Path

from faults import WHITE, calm_over_line, run, start_seeded_game, type_letters, wait_over_line

SEED = 97531
# Hits, so that the speed goes up and many texts pass through the text cache.
HITS = 26
SOURCE_ROOT = Path(__file__).resolve().parent.parent.parent
# Paths on which a frame runs: a leak there would grow over a game.
PER_FRAME = re.compile(r"DrawFormattedText|RenderGlyphs|PresentFrame|ClearDrawSurface|HandleWindowMessages"
                       r"|GetKeySnapshot|RunGameStep")
ALLOCATOR = re.compile(r": (malloc|calloc|realloc|operator new)")


def ours(record):
    """Whether a valgrind loss record is the project's: its code called the allocator itself, or
    the allocation was made on a per-frame path."""
    lines = record.splitlines()
    at = next((i for i, line in enumerate(lines) if ALLOCATOR.search(line)), len(lines))
    caller = lines[at + 1] if at + 1 < len(lines) else ""
    in_system = "(in /usr/lib" in caller or "(in /lib" in caller
    return not in_system or PER_FRAME.search(record) is not None


def test(s):
    s.require_tools(["valgrind"])
    s.start_x()
    report = s.evidence / "valgrind.txt"
    # SDL's D-Bus start forks a child that would report the parent's running threads as lost:
    # children are left out.
    valgrind = ["valgrind", "--leak-check=full", "--show-leak-kinds=definite,indirect", "--num-callers=40",
                "--child-silent-after-fork=yes", f"--fullpath-after={SOURCE_ROOT}/", f"--log-file={report}"]
    game, seeded = start_seeded_game(s, "game", SEED, prefix=valgrind)
    # Under valgrind the game runs many times slower: the deadlines are long, and only for failing.
    game.wait_window(60)
    s.wait_until(lambda: game.picture().count(WHITE) > 0, 30, "the title screen")
    s.press_until("Return", lambda: not game.title_shown(), 30, "title gone after Enter")
    # Each letter is typed until the next one shows: presses valgrind's slow frames lost are
    # sent again, and the score is the hits seen.
    type_letters(s, game, seeded, HITS, seconds=60)
    line = wait_over_line(s, game, 60, "over")
    status = game.wait_exit(90)
    s.check(status == 0, f"exit status {status} under valgrind: {report.read_text()[-2000:]}")
    s.note(f"{HITS} hits, game over, exit 0")
    s.check(line.same_as(calm_over_line(s, SEED, HITS)), f"the score at game over is not that of the {HITS} hits")

    text = re.sub(r"^==\d+== ?", "", report.read_text(), flags=re.MULTILINE)
    records = [record for record in text.split("\n\n") if re.search(r"are (definitely|indirectly) lost in loss record", record)]
    summary = "; ".join(re.findall(r"(?:definitely|indirectly) lost:.*", text))
    s.note(f"valgrind: {summary}")
    leaks = [record for record in records if ours(record)]
    s.check(not leaks, "leaks in the project's code:\n" + "\n\n".join(leaks))


run(test)

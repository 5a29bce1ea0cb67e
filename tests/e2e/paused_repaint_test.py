"""While the game is paused behind another window's focus, a window that covers part of it and
goes away leaves the picture as it was: the game repaints what was uncovered without taking a
step, and the letter falls on from its place once the game is active again."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import GREEN, run, steady  # noqa: E402

# Six frames.
STILL_SECONDS = 0.1


def test(s):
    s.start_x()
    game = s.start_to_title("game")
    game.start_play()

    other = s.other_window(800, 640, 200, 100)
    s.wait_until(other.viewable, 5, "other window shown")
    s.activate(other)
    s.wait_until(lambda: not game.active(), 5, "game window inactive")
    letter = s.wait_until(steady(game.letter_box, STILL_SECONDS), 5, "letter held")
    before = game.shot("before")
    s.note(f"paused with the letter at x={letter.left} y={letter.top}")

    # Over the letter and a good part of the black around it.
    x, y = game.drawing_area()
    cover = s.other_window(x + letter.left - 80, y + letter.top - 40, 200, 150, "cover")
    s.wait_until(cover.viewable, 5, "cover shown")
    s.wait_until(lambda: game.picture().count(GREEN) == 0, 5, "letter covered")
    game.shot("covered")
    cover.close()
    s.wait_until(lambda: not cover.exists(), 5, "cover gone")
    s.check(not game.active(), "the game became active when the cover went")
    s.wait_until(lambda: game.picture().same_as(before), 3, "uncovered picture as before")
    game.shot("uncovered")

    s.activate(game.window)
    s.wait_until(lambda: game.letter_below(letter.top + 10), 3, "letter falling on")


run(test)

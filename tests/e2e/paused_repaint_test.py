"""While the game is paused behind another window's focus, a window that covers part of it and
goes away leaves the picture as it was: the game repaints what was uncovered without taking a
step, and the letter falls on from its place once the game is active again."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import GREEN, LOG, run  # noqa: E402


def test(s):
    s.start_x()
    game = s.start_to_title("game")
    game.start_play()

    # Openbox may give a new window the focus as soon as it shows.
    mark = len(game.holds())
    other = s.other_window(800, 640, 200, 100)
    s.wait_until(other.viewable, 5, "other window shown")
    s.activate(other)
    game.wait_hold_begins(LOG["hold_inactive"], mark)
    # Written once the X server had the last frame: the screen shows the held letter.
    before = game.shot("before")
    letter = before.box(GREEN)
    s.check(letter is not None, "letter not in view during the hold")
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

    s.check(not game.holds()[mark:][-1:] == [("ends", LOG["hold_inactive"])], "the hold ended when the cover went")
    mark = len(game.holds())
    s.activate(game.window)
    game.wait_hold_over(mark)
    s.wait_until(lambda: game.letter_below(letter.top + 10), 3, "letter falling on")


run(test)

"""Minimizing the window, or switching to another window, holds the falling letter in place;
it falls on from there once the game's window is active again."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import run, steady  # noqa: E402

AWAY_SECONDS = 2
# One pixel a frame at speed 1, at 60 Hz and 5 %.
MOST_PIXELS_PER_SECOND = 63
# The frames the game may take to see a focus change.
FOCUS_FRAMES = 5
# Six frames.
STILL_SECONDS = 0.1


def expect_pause(s, game, what, take_focus, letter_visible):
    """Takes the focus away by `take_focus`, keeps it away for a while, gives it back; fails if
    the letter fell on meanwhile or does not fall on afterwards. The letter may move only while
    the harness has not yet seen the window inactive, or since it asked for it back."""
    before = game.letter()
    game.shot(f"{what}-before")
    s.check(before is not None, f"letter not in view before the {what}")
    take_focus()
    s.wait_until(lambda: not game.active(), 5, f"game window inactive after the {what}")
    away = time.monotonic()
    if letter_visible:
        # The game sees the focus go a frame or so after the window manager has moved it.
        s.wait_until(steady(game.letter_box, STILL_SECONDS), 5, f"letter held during the {what}")
        held = game.letter()
        game.shot(f"{what}-held")
        s.check(held is not None, f"letter not in view during the {what}")
    s.wait_seconds(AWAY_SECONDS, f"{AWAY_SECONDS} s of the {what}", since=away)
    if letter_visible:
        later = game.letter()
        game.shot(f"{what}-held-later")
        s.check(later is not None and later.top == held.top,
                f"letter moved from y={held.top} to {later and later.top} during the {what}")
    back = time.monotonic()
    s.activate(game.window)
    after = s.wait_until(game.letter, 5, f"letter in view after the {what}")
    game.shot(f"{what}-after")
    active_seconds = (away - before.seen_at) + (after.seen_at - back)
    allowed = int(active_seconds * MOST_PIXELS_PER_SECOND) + FOCUS_FRAMES
    s.note(f"{what}: letter at y={before.top} before, y={after.top} after (at most {allowed} px allowed)")
    s.check(after.top - before.top <= allowed,
            f"letter fell {after.top - before.top} px around the {what}, more than {allowed}")
    s.wait_until(lambda: game.letter_moved_from(after.top), 5, f"letter falling on after the {what}")


def test(s):
    s.start_x()
    game = s.start_to_title("game")
    game.start_play()

    expect_pause(s, game, "minimize", lambda: s.minimize(game.window), letter_visible=False)

    # Away from the game's window, so that the letter stays in view.
    other = s.other_window(800, 640, 200, 100)

    def focus_other_window():
        s.wait_until(other.viewable, 5, "other window shown")
        s.activate(other)

    expect_pause(s, game, "switch to another window", focus_other_window, letter_visible=True)


run(test)

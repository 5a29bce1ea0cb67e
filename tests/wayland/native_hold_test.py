"""Under SDL's Wayland driver the game holds while another window has the keyboard focus:
Log.txt tells of the hold as it begins and ends, the letter keeps its place meanwhile, and it
falls on from there once the game has the focus again, around the hold no further than a pixel
a frame at the frame rate the game reports."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import run  # noqa: E402

HOLD_SECONDS = 2


def test(s):
    s.start_compositor()
    game = s.start_to_title("game", env={"SDL_VIDEODRIVER": "wayland"})
    game.start_play()
    before = s.wait_until(lambda: game.letter_below(20), 5, "the letter well in view")

    s.note("another window takes the focus")
    mark = len(game.holds())
    other = s.other_window()
    s.wait_until(other.focused, 10, "the other window focused")
    game.wait_hold_begins("window inactive", mark)
    _, began_by = s.came_between
    held = game.letter()
    s.check(held is not None, "no letter in view once the hold began")
    game.shot("held")
    s.wait_seconds(HOLD_SECONDS, "the hold")
    now = game.letter()
    game.shot("held-later")
    s.check(now is not None and now.top == held.top,
            f"the letter moved from y={held.top} to {now and now.top} during the hold")

    s.note("the focus back")
    mark = len(game.holds())
    giving_back = time.monotonic()
    s.focus(game.window)
    game.wait_hold_over(mark)
    ended_after = s.came_between[0] or giving_back
    after = s.wait_until(lambda: game.letter_below(held.top + 1), 5, "the letter falling on after the hold")
    game.shot("after")
    s.note(f"letter at y={before.top} before, y={held.top} held, y={after.top} after")
    other.close()

    closed = time.monotonic()
    s.close_window(game.window)
    game.expect_closed_then_exit(closed, "the compositor's close")
    # A pixel a frame at speed 1: only the spans around the hold, while the game ran, may
    # count, with a frame at each end of them and one that a late wake-up brings.
    fps = game.reported_fps()
    s.check(fps is not None, "Log.txt lacks the frame statistics")
    running = began_by - before.seen_at + after.seen_at - ended_after
    allowed = int(running * fps) + 3
    s.note(f"ran {running * 1000:.0f} ms around the hold, at {fps:.1f} frames a second at most {allowed} px")
    s.check(after.top - before.top <= allowed, f"the letter fell {after.top - before.top} px around the hold, "
                                               f"more than {allowed}")


run(test)

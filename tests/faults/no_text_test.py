"""A game that draws nothing (SDL_ttf renders no text, through a preloaded library) still runs at
the display's pace: its frames before the first picture are shown at once, and without a picture
that is so of the first two only. Log.txt tells of the failed renderings (the title's three
texts, tried once: the frames after draw the same list), and the close box ends the game as
ever."""

import os
import time

from faults import run
from harness import LOG


def test(s):
    s.start_x()
    shim = os.environ.get("PORUKAMI_NO_TEXT_SHIM")
    s.check(shim is not None and os.path.exists(shim), "PORUKAMI_NO_TEXT_SHIM does not name the library")
    game = s.start_game("no-text", env={"LD_PRELOAD": shim})
    game.wait_window()
    s.wait_until(lambda: game.log().count(LOG["no_text_rendered"]) >= 3, 10,
                 "Log.txt telling of the title's failed renderings")
    s.wait_seconds(1, "a second's worth of frames")
    game.click_close_box()
    game.expect_closed_then_exit(time.monotonic(), "the close box")
    log = game.log()
    frames = LOG["frames_presented"].search(log)
    intervals = LOG["frame_intervals"].search(log)
    period = game.paced_period_ms()
    s.check(frames is not None and intervals is not None and period is not None,
            f"Log.txt has no frame statistics or pacing: {log!r}")
    shown, paced, mean = int(frames.group(1)), int(intervals.group(1)), float(intervals.group(2))
    s.note(f"{shown} frames, {paced} intervals, mean {mean} ms against {period} ms")
    # The two frames shown at once leave their time out, and so does the first paced one.
    s.check(paced >= shown - 3, f"{shown} frames presented, only {paced} of them paced")
    s.check(abs(mean - period) <= 0.05 * period, f"mean frame interval {mean} ms, against the pacing's {period} ms")


run(test)

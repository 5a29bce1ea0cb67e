"""On a display without MIT-SHM, as a remote one is, the game puts its picture on the window as
ever, through PutImage: the title shows with its Japanese glyphs, Enter starts play, the letter
falls, and the close box ends the game as usual."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import BLACK, GREEN, LOG, run, title_glyph_fault  # noqa: E402


def test(s):
    s.start_x(xvfb_options=("-extension", "MIT-SHM"))
    s.check(not s.display.has_extension("MIT-SHM"), "the X server still offers MIT-SHM")
    game = s.start_to_title("game")
    s.check(LOG["puts"] in game.log(), "Log.txt does not tell of the puts")
    fault = title_glyph_fault(game.shot("title"))
    s.check(fault is None, fault)

    first = game.start_play()
    s.wait_until(lambda: game.letter_below(first.top + 60), 5, "letter fallen 60 px")
    play = game.shot("play")
    s.check(play.colours() <= {BLACK, GREEN}, f"play has colours outside black and green: {play.colours()}")

    game.click_close_box()
    game.expect_closed_then_exit(time.monotonic(), "the close box")


run(test)

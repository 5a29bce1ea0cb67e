"""On a 16-bit display the picture is put converted to the window's 5-6-5 pixels: the title
shows in white with its Japanese glyphs, and the falling letter in green, nothing else."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import BLACK, GREEN, WHITE, run, title_glyph_fault  # noqa: E402


def test(s):
    s.start_x(xvfb_options=("-screen", "0", "1024x768x16"))
    s.check(s.display.screen().root_depth == 16, f"the display is {s.display.screen().root_depth} bits deep")
    game = s.start_to_title("game")
    s.check("at 16 bits a pixel" in game.log(), "Log.txt does not tell of 16-bit puts")
    title = game.shot("title")
    s.check(title.colours() <= {BLACK, WHITE}, f"title has colours outside black and white: {title.colours()}")
    fault = title_glyph_fault(title)
    s.check(fault is None, fault)

    first = game.start_play()
    s.wait_until(lambda: game.letter_below(first.top + 30), 5, "letter fallen 30 px")
    play = game.shot("play")
    s.check(play.colours() == {BLACK, GREEN}, f"play shows {play.colours()}, not black and green")

    game.click_close_box()
    game.expect_closed_then_exit(time.monotonic(), "the close box")


run(test)

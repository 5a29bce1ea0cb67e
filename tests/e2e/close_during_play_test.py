"""During play: Alt+Enter is just Enter and switches to no full screen; the window's close box
closes it at once, and the game ends with 0 about three seconds later."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import run  # noqa: E402


def test(s):
    s.start_x()
    game = s.start_to_title("game")

    s.note("Alt+Enter")
    s.key_down("Alt_L")
    s.press_until("Return", lambda: not game.title_shown(), 5, "title gone after Alt+Enter")
    s.key_up("Alt_L")
    s.wait_until(game.letter, 5, "the letter in view")
    game.shot("play")
    s.check("_NET_WM_STATE_FULLSCREEN" not in game.window.state(), "Alt+Enter went full screen")
    s.check(game.window.size() == (640, 480), f"Alt+Enter changed the window to {game.window.size()}")

    s.note("close box")
    game.click_close_box()
    game.expect_closed_then_exit(time.monotonic(), "the close box")


run(test)

"""The installed game, started as a player would from the menu entry's command, reaches its
title screen; Alt+F4 closes its window at once and it ends with 0 about 3 s later."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "realwindow"))
from harness import run  # noqa: E402


def test(s):
    s.start_x()
    game = s.start_to_title("installed")
    s.press_keys("Alt_L", "F4")
    game.expect_closed_then_exit(time.monotonic(), "Alt+F4")


run(test)

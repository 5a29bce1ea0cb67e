"""RandR changes the screen's mode during play. To 800x600 the game plays on; to 600x400, below
the drawing area's 640x480, it closes its window as a close does, Log.txt telling why, and ends
with 0 after its pause."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import run  # noqa: E402

# Xvfb lists only the mode it started in.
MODES = {
    "800x600_60": ["38.25", "800", "832", "912", "1024", "600", "603", "607", "624", "-hsync", "+vsync"],
    "600x400_60": ["19.25", "600", "616", "672", "744", "400", "403", "413", "421", "-hsync", "+vsync"],
}
CLOSES = "the window cannot be shown in it and closes"


def test(s):
    s.start_x(window_manager=False)
    game = s.start_to_title("game")
    game.start_play()

    for name, line in MODES.items():
        s.xrandr("--newmode", name, *line)
        s.xrandr("--addmode", "screen", name)

    s.note("800x600")
    s.xrandr("--output", "screen", "--mode", "800x600_60")
    # The screen now cuts the drawing area: the window, not its picture, shows the game goes on.
    s.wait_seconds(1, "a second at 800x600")
    s.check(game.window.viewable() and CLOSES not in game.log(), "the game closed at 800x600")

    s.note("600x400")
    changed_at = time.monotonic()
    s.xrandr("--output", "screen", "--mode", "600x400_60")
    game.expect_closed_then_exit(changed_at, "the change to 600x400")
    s.check("display mode changed to 32 bits per pixel at 600x400: " + CLOSES in game.log(),
            "Log.txt does not tell why the window closed")


run(test)

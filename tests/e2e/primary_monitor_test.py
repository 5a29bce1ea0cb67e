"""On a screen laid out as two RandR monitors, a primary 1024x768 at (0,0) and an 800x600 to its
right, the window opens centred on the primary one, not on the whole 1824x768 screen. No window
manager: the frame is none. The server must not reset before the game starts, or the monitors go
with it."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import AREA_HEIGHT, AREA_WIDTH, run  # noqa: E402


def test(s):
    s.start_x(window_manager=False, xvfb_options=("-noreset", "-screen", "0", "1824x768x24"))
    s.xrandr("--setmonitor", "*primary", "1024/271x768/203+0+0", "screen")
    s.xrandr("--setmonitor", "right", "800/211x600/159+1024+0", "none")
    game = s.start_to_title("game")
    expected = ((1024 - AREA_WIDTH) // 2, (768 - AREA_HEIGHT) // 2)
    s.check(game.drawing_area() == expected, f"drawing area at {game.drawing_area()}, not at {expected}")


run(test)

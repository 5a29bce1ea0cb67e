"""Where the window opens: its drawing area's top left corner at half the difference between the
screen's size and the window's outer size, the window manager's frame included. Under openbox,
against the _NET_FRAME_EXTENTS it set; on a 1024x768 screen that is (191,133)."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import AREA_HEIGHT, AREA_WIDTH, run  # noqa: E402


def test(s):
    s.start_x()
    game = s.start_to_title("game")
    left, right, top, bottom = s.wait_until(game.window.frame_extents, 5, "a frame around the window")
    screen = s.display.screen()
    expected = ((screen.width_in_pixels - (AREA_WIDTH + left + right)) // 2,
                (screen.height_in_pixels - (AREA_HEIGHT + top + bottom)) // 2)
    s.note(f"frame left {left}, right {right}, top {top}, bottom {bottom}: drawing area due at {expected}")
    s.check(game.drawing_area() == expected, f"drawing area at {game.drawing_area()}, not at {expected}")


run(test)

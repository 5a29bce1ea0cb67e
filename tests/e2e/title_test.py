"""The window and the title screen: size, title, texts in white at their places with real
Japanese glyphs, no smoothed pixels; Escape held does nothing, so Enter starts play as ever;
Alt+F4 closes at once and the game ends with 0 once its three-second pause is over."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import BLACK, GREEN, LOG, WHITE, run, title_glyph_fault  # noqa: E402


def test(s):
    s.start_x()
    game = s.start_to_title("game")
    window = game.window

    s.note("window")
    hints = window.normal_hints()
    s.check((hints.min_width, hints.min_height, hints.max_width, hints.max_height) == (640, 480, 640, 480),
            f"window can be resized: {hints}")
    s.check(window.size() == (640, 480), f"drawing area {window.size()}, not 640x480")
    s.check(s.active_window() == window, "window did not open in front")

    title = game.shot("title")
    s.note("colours")
    s.check(title.colours() <= {BLACK, WHITE}, f"title has colours outside black and white: {title.colours()}")

    s.note("text places")
    # Each line's white pixels lie in the line's 32-pixel box from x = 150.
    widths = {}
    for name, top, min_width in (("katakana", 160, 100), ("latin", 200, 100), ("start", 300, 250)):
        box = title.crop(0, top - 8, 640, 48).box(WHITE)
        s.check(box is not None, f"no text for {name}")
        y = box.top + top - 8
        s.check(150 <= box.left <= 154, f"{name} starts at x={box.left}, not at 150")
        s.check(top <= y and y + box.height <= top + 32, f"{name} spans y={y}..{y + box.height}, outside {top}..{top + 32}")
        s.check(box.width >= min_width, f"{name} only {box.width} pixels wide")
        widths[name] = box.width
    in_lines = sum(title.crop(0, top, 640, 32).count(WHITE) for top in (160, 200, 300))
    s.check(title.count(WHITE) == in_lines, f"white pixels outside the three text lines ({title.count(WHITE)}, {in_lines} in them)")

    s.note("Japanese glyphs")
    fault = title_glyph_fault(title)
    s.check(fault is None, fault)
    s.check(widths["katakana"] >= 4 * 28, f"title line only {widths['katakana']} wide for four full-width glyphs")

    s.note("Escape held, then Enter")
    # The frame that starts play has read both keys: the title goes, and Escape may have
    # changed nothing else. That frame still shows the title; the next shows black with the
    # first letter above the top edge, and then the letter falls into view.
    s.key_down("Escape")
    # Confirmed by a second reading: a whole repaint fills the window black before it puts the
    # picture back.
    s.press_until("Return", lambda: all(game.picture().count(WHITE) == 0 for _ in range(2)), 5,
                  "title gone after Enter with Escape held")
    after = game.shot("after-escape-and-enter")
    s.key_up("Escape")
    s.check(after.colours() <= {BLACK, GREEN}, f"the first frame of play has colours outside black and green: "
                                               f"{after.colours()}")
    s.check(after.count(GREEN) == 0 or after.box(GREEN).top == 0, "the first letter is not coming in at the top edge")
    s.check(window.size() == (640, 480) and window.viewable() and "_NET_WM_STATE_FULLSCREEN" not in window.state(),
            "the window changed with Escape held")
    s.wait_until(lambda: game.letter_below(1), 5, "the letter wholly in view")

    s.note("Alt+F4")
    s.press_keys("Alt_L", "F4")
    game.expect_closed_then_exit(time.monotonic(), "Alt+F4")
    s.check(LOG["frames_presented"].search(game.log()), "Log.txt lacks the frame statistics")


run(test)

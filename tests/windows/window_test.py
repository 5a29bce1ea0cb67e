"""The Windows game's window under Wine, where the sunken edge around the drawing area lies
inside the X window: the window cannot be resized or maximized, opens in front where the game
says it put it, and holds a 640x480 drawing area inside a 2-pixel edge. The title texts are
white at their places, with four different Japanese glyphs and no smoothed pixels. Alt+Enter in
play changes nothing; the close box closes at once and the game ends with 0 about 3 s later."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import BLACK, LOG, WHITE, run, title_glyph_fault  # noqa: E402

EDGE = 2
OUTER = (640 + 2 * EDGE, 480 + 2 * EDGE)


def test(s):
    s.start_x()
    game = s.start_to_title("game")
    window = game.window

    s.note("window")
    s.check(window.size() == OUTER, f"window is {window.size()}, not the drawing area and a {EDGE}-pixel edge")
    hints = window.normal_hints()
    s.check((hints.min_width, hints.min_height, hints.max_width, hints.max_height) == OUTER * 2,
            f"window can be resized: {hints}")
    actions = {s.atom_name(atom) for atom in window.property("_NET_WM_ALLOWED_ACTIONS") or []}
    s.check(not actions & {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"},
            f"the window manager may resize it: {sorted(actions)}")
    s.check({"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE"} <= actions, f"no close or minimize: {sorted(actions)}")
    s.check(s.active_window() == window, "window did not open in front")
    log = game.log()
    # Where the game put its drawing area, in Windows' screen coordinates, is where it shows.
    placed = LOG["window_placed"].search(log)
    s.check(placed is not None, "Log.txt does not say where the window went")
    outer_w, outer_h, _, _, area_x, area_y = map(int, placed.groups())
    s.check(game.drawing_area() == (area_x, area_y),
            f"drawing area shows at {game.drawing_area()}, the game placed it at {(area_x, area_y)}")
    screen = s.display.screen()
    screen_w, screen_h = screen.width_in_pixels, screen.height_in_pixels
    s.check((area_x, area_y) == ((screen_w - outer_w) // 2, (screen_h - outer_h) // 2),
            f"drawing area at ({area_x}, {area_y}), not half of the screen ({screen_w}x{screen_h}) "
            f"less the window ({outer_w}x{outer_h})")

    x, y = window.position()
    frame = s.keep(s.screen(x, y, *OUTER), "frame")
    # The edge has no black; the title's drawing area is black along its own border.
    mask = frame.mask(BLACK)
    edge_black = int(mask.sum() - mask[EDGE:-EDGE, EDGE:-EDGE].sum())
    s.check(edge_black == 0, f"the edge around the drawing area has {edge_black} black pixels")
    area = mask[EDGE:-EDGE, EDGE:-EDGE]
    border = int(area.sum() - area[1:-1, 1:-1].sum())
    s.check(border == 2 * 640 + 2 * 478, f"the drawing area's border is not all black ({border} pixels)")

    s.note("title")
    title = game.shot("title")
    s.check(title.colours() <= {BLACK, WHITE}, f"title has colours outside black and white: {title.colours()}")
    # Each line's white pixels lie in the line's 32-pixel box from x = 150, or in the font's cell
    # where that is taller: it stands out evenly above and below.
    metrics = LOG["font_at_32_px"].search(log)
    s.check(metrics is not None, "Log.txt gives no font metrics")
    overhang = (int(metrics.group(1)) - 32) // 2
    for name, top, min_width in (("katakana", 160, 112), ("latin", 200, 100), ("start", 300, 250)):
        box = title.crop(0, top - 8, 640, 48).box(WHITE)
        s.check(box is not None, f"no text for {name}")
        line_top = box.top + top - 8
        s.check(150 <= box.left <= 154, f"{name} starts at x={box.left}, not at 150")
        s.check(top - overhang <= line_top and line_top + box.height <= top + 32 + overhang,
                f"{name} spans y={line_top}..{line_top + box.height}, outside {top - overhang}..{top + 32 + overhang}")
        s.check(box.width >= min_width, f"{name} only {box.width} pixels wide")
    in_lines = sum(title.crop(0, top - overhang, 640, 32 + 2 * overhang).count(WHITE) for top in (160, 200, 300))
    s.check(title.count(WHITE) == in_lines,
            f"white pixels outside the three text lines ({title.count(WHITE)}, {in_lines} in them)")
    fault = title_glyph_fault(title)
    s.check(fault is None, fault)
    s.note(metrics.group(0).split("(")[0])

    s.note("Alt+Enter")
    s.key_down("Alt_L")
    s.press_until("Return", lambda: not game.title_shown(), 5, "play after Alt+Enter")
    s.key_up("Alt_L")
    s.check("_NET_WM_STATE_FULLSCREEN" not in window.state(), "Alt+Enter went full screen")
    s.check(window.size() == OUTER, f"Alt+Enter changed the window to {window.size()}")

    s.note("close box")
    game.click_close_box()
    game.expect_closed_then_exit(time.monotonic(), "the close box")
    s.check(LOG["frames_presented"].search(game.log()), "Log.txt lacks the frame statistics")


run(test)

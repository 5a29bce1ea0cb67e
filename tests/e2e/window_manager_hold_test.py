"""While the window manager holds the keyboard, the player cannot type, so the game stands still:
dragging the window by its title bar, and its window menu opened by Alt+Space. The letter
keeps its place both times and falls on afterwards."""

import sys
import time
from itertools import count
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import BLACK, GREEN, run, steady  # noqa: E402

HOLD_SECONDS = 2
# Six frames.
STILL_SECONDS = 0.1


def visible_letter(s, game, name):
    letter = game.letter()
    game.shot(name)
    s.check(letter is not None, f"letter not in view at {name}")
    return letter


def test(s):
    s.start_x()
    game = s.start_to_title("game")
    game.start_play()

    s.note("drag by the title bar")
    start_at = game.drawing_area()
    _, _, frame_top, _ = s.wait_until(game.window.frame_extents, 5, "a frame around the window")
    grab_x, grab_y = start_at[0] + 320, start_at[1] - frame_top // 2
    s.move_pointer(grab_x, grab_y)
    s.button_down()
    # Openbox starts a move once the pointer has gone a few pixels with the button down; the
    # pointer then goes to and fro, well away from the screen's edges.
    steps = count(1)

    def drag_on():
        step = next(steps) % 10
        s.move_pointer(grab_x + 20 + step * 4, grab_y + 10 + step * 2)

    def window_moved():
        drag_on()
        return game.drawing_area() != start_at

    s.wait_until(window_moved, 5, "window moving with the pointer")
    s.wait_until(steady(game.drawing_area, STILL_SECONDS), 5, "window settled")
    held = visible_letter(s, game, "drag-start")
    drag_start = time.monotonic()

    def dragged_long_enough():
        drag_on()
        return time.monotonic() - drag_start >= HOLD_SECONDS

    s.wait_until(dragged_long_enough, HOLD_SECONDS + 5, f"{HOLD_SECONDS} s of dragging")
    moved_to = s.wait_until(steady(game.drawing_area, STILL_SECONDS), 5, "window settled")
    after = visible_letter(s, game, "drag-end")
    s.note(f"moved from {start_at} to {moved_to}; letter at y={held.top}, then y={after.top}")
    s.check(after.top == held.top, f"letter fell {after.top - held.top} px while the window was dragged")
    s.button_up()
    falling = s.wait_until(lambda: game.letter_below(after.top + 10), 3, "letter falling on after the drag")

    s.note("window menu")
    # Openbox opens the client menu over the drawing area's top left corner, 152x198 pixels, light
    # grey where the game has only black and green. The letter is read while the menu is open, so
    # one in that corner falls past it first.
    def menu_patch_game_pixels():
        patch = game.picture(136, 60, 10, 40)
        return patch.count(BLACK) + patch.count(GREEN)

    if falling.box.left < 160:
        s.wait_until(lambda: game.letter_below(200), 5, "letter below the menu's corner")
    s.key_down("Alt_L")
    s.press_until("space", lambda: menu_patch_game_pixels() == 0, 3, "window menu shown")
    s.key_up("Alt_L")
    # The game sees the keyboard taken a frame or so after the menu shows.
    s.wait_until(steady(game.letter_box, STILL_SECONDS), 5, "letter held with the menu open")
    held = visible_letter(s, game, "menu-open")
    s.wait_seconds(HOLD_SECONDS, f"menu open for {HOLD_SECONDS} s")
    after = visible_letter(s, game, "menu-end")
    s.note(f"letter at y={held.top}, then y={after.top} with the menu open")
    s.check(after.top == held.top, f"letter fell {after.top - held.top} px while the window menu was open")
    s.press("Escape")
    s.wait_until(lambda: menu_patch_game_pixels() == 400, 3, "window menu gone")
    s.wait_until(lambda: game.letter_below(after.top + 10), 3, "letter falling on after the menu")


run(test)

"""While the window manager holds the keyboard, the player cannot type, so the game holds:
dragging the window by its title bar, and its window menu opened by Alt+Space. Log.txt tells of
each hold as it begins and ends; the letter keeps its place meanwhile and falls on afterwards.
A letter key held when the drag begins and released during it is not still down afterwards:
when that letter falls next, one press of it hits. The game's time() is fixed
(PORUKAMI_TIME_SHIM), so the test knows which letters come."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "faults"))
from faults import run, seen_letter, start_seeded_game, type_letter  # noqa: E402
from harness import BLACK, GREEN, LOG  # noqa: E402

SEED = 1234567
HOLD_SECONDS = 2
GRAB = LOG["hold_grab"]


def test(s):
    s.start_x()
    game, seeded = start_seeded_game(s, "game", SEED)
    game.wait_title()
    first, second = seeded.keys[0], seeded.keys[1]
    s.check(first != second, f"the seed gives {first} twice: the held key would hit")
    game.start_play()

    def letter(k, name):
        reading = seen_letter(s, game, seeded, k)
        game.shot(name)
        s.check(reading is not None, f"{seeded.describe(k)} not in view at {name}")
        return reading

    s.note(f"{second} held, then a drag by the title bar, {second} released during it")
    # Held until the game has read it down; not letter 0's key, so letter 0 falls on.
    s.check(not game.press_letter(second, lambda reading: seeded.is_letter(0, reading), keep_down=True),
            f"{seeded.describe(0)} left its place with {second} down")
    mark = len(game.holds())
    drag = s.drag_title_bar(game)
    game.wait_hold_begins(GRAB, mark)
    s.key_up(second)
    s.wait_until(drag.at_pointer, 5, "window where the pointer took it")
    held = letter(0, "drag-start")

    drag_start = time.monotonic()

    def dragged_long_enough():
        drag.on()
        return time.monotonic() - drag_start >= HOLD_SECONDS

    s.wait_until(dragged_long_enough, HOLD_SECONDS + 5, f"{HOLD_SECONDS} s of dragging")
    s.wait_until(drag.at_pointer, 5, "window where the pointer took it")
    after = letter(0, "drag-end")
    s.note(f"moved from {drag.start_at} to {game.drawing_area()}; letter at y={held.top}, then y={after.top}")
    s.check(after.top == held.top, f"letter fell {after.top - held.top} px while the window was dragged")
    mark = len(game.holds())
    drag.drop()
    game.wait_hold_over(mark)
    s.wait_until(lambda: game.letter_below(after.top + 10), 3, "letter falling on after the drag")

    s.note(f"typing {first}, then {second} once: it was released during the drag")
    type_letter(s, game, seeded, 0)
    s.wait_until(lambda: game.letter_below(40), 10, f"{seeded.describe(1)} well in view")
    type_letter(s, game, seeded, 1)

    s.note("window menu")
    # Openbox opens the client menu over the drawing area's top left corner, 152x198 pixels, light
    # grey where the game has only black and green. The letter is read while the menu is open, so
    # one in that corner falls past it first.
    def menu_patch_game_pixels():
        patch = game.picture(136, 60, 10, 40)
        return patch.count(BLACK) + patch.count(GREEN)

    falling = s.wait_until(lambda: game.letter_below(1), 5, f"{seeded.describe(2)} wholly in view")
    if falling.box.left < 160:
        s.wait_until(lambda: game.letter_below(200), 5, "letter below the menu's corner")
    mark = len(game.holds())
    s.key_down("Alt_L")
    s.press_until("space", lambda: menu_patch_game_pixels() == 0, 3, "window menu shown")
    s.key_up("Alt_L")
    game.wait_hold_begins(GRAB, mark)
    held = letter(2, "menu-open")
    s.wait_seconds(HOLD_SECONDS, f"menu open for {HOLD_SECONDS} s")
    after = letter(2, "menu-end")
    s.note(f"letter at y={held.top}, then y={after.top} with the menu open")
    s.check(after.top == held.top, f"letter fell {after.top - held.top} px while the window menu was open")
    mark = len(game.holds())
    s.press_until("Escape", lambda: menu_patch_game_pixels() == 400, 3, "window menu gone")
    game.wait_hold_over(mark)
    s.wait_until(lambda: game.letter_below(after.top + 10), 3, "letter falling on after the menu")


run(test)

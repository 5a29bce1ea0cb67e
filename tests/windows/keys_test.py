"""The Windows game's keyboard where Wine's window misses key events, X auto-repeat off so that
no repeat stands in for a missed key. Enter held before the window opens, and so before it is
active, starts play. Letter keys held before the letter falls and released during a drag by the
title bar, while the window manager has the keyboard, are up afterwards: the falling letter's
key hits with one press."""

import sys
from pathlib import Path

from Xlib import X

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import run  # noqa: E402

LETTERS = "abcdefghijklmnopqrstuvwxyz"


def drag_by_title_bar(s, game, during):
    """Drags the window by its title bar, calls `during()` once the window moves with the
    pointer, and drops it once it is where the pointer took it."""
    drag = s.drag_title_bar(game)
    during()
    drag.on()
    drag.drop()

    # The window manager lets the keyboard go at the drop; a key pressed before would go to it.
    def keyboard_free():
        if s.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) != X.GrabSuccess:
            return False
        s.display.ungrab_keyboard(X.CurrentTime)
        s.display.sync()
        return True

    s.wait_until(keyboard_free, 5, "the window manager letting the keyboard go")
    # Wine learns which keys are down when its window has the keyboard again, in the game's next
    # pass: two frames shown after this one are past it, so no press comes in that same pass.
    tops = [s.wait_until(game.letter_box, 5, "letter in view after the drop").top]

    def two_frames_on():
        box = game.letter_box()
        if box is not None and box.top != tops[-1]:
            tops.append(box.top)
        return len(tops) == 3

    s.wait_until(two_frames_on, 5, "two frames after the drop")


def test(s):
    s.start_x()
    s.display.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
    s.display.sync()

    s.note("Enter held before the window is active")
    s.key_down("Return")
    game = s.start_game("game")
    game.wait_window()
    s.wait_until(lambda: game.letter_below(1), 10, "play started by the Enter held from before")
    s.key_up("Return")

    s.note("every letter held, then released during a drag")
    # Whichever letter falls once they are down is one whose key went down before it fell.
    for key in LETTERS:
        s.key_down(key)
    falling = s.wait_until(lambda: game.letter_below(1), 10, "letter wholly in view with every letter down")
    s.wait_until(lambda: game.letter_below(falling.top + 3), 5, "letter falling on with every letter down")
    game.shot("letters-down")

    def release_letters():
        for key in LETTERS:
            s.key_up(key)

    drag_by_title_bar(s, game, release_letters)
    game.shot("dropped")
    s.note(f"hit with {game.type_until_hit()} after the drop")


run(test)

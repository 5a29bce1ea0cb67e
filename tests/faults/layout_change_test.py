"""The player switches the keyboard layout during a game, here to one with A and Q swapped as on
French AZERTY: from then on a letter counts when the key that types it now is pressed, and the
key that typed it before does not hit it."""

import time

from faults import run, seen_letter, start_seeded_game, wait_next_letter, Seeded
from harness import LOG

SWAPPED = ("a", "q")


def first_seed_falling_one_of(letters):
    """A seed whose first letter is one of `letters`."""
    return next(seed for seed in range(1, 10_000) if Seeded(seed, count=1).keys[0] in letters)


def swap_keys(s, first, second):
    """Makes the server's keymap type `first` where `second` was and the other way round."""
    display = s.display
    low, high = display.display.info.min_keycode, display.display.info.max_keycode
    mapping = [list(keysyms) for keysyms in display.get_keyboard_mapping(low, high - low + 1)]
    a, b = s.keycode(first) - low, s.keycode(second) - low
    mapping[a], mapping[b] = mapping[b], mapping[a]
    display.change_keyboard_mapping(low, [tuple(keysyms) for keysyms in mapping])
    display.sync()


def test(s):
    s.start_x()
    seed = first_seed_falling_one_of(SWAPPED)
    game, seeded = start_seeded_game(s, "game", seed)
    game.wait_title()
    target = seeded.keys[0]
    other = SWAPPED[1] if target == SWAPPED[0] else SWAPPED[0]
    s.note(f"seed {seed}: letter 0 is {target}")
    # Physical keys, read before the swap: the one that typed the letter, and its neighbour.
    old_key, new_key = s.keycode(target), s.keycode(other)

    swap_keys(s, *SWAPPED)
    s.wait_until(lambda: LOG["keymap_changed"] in game.log(), 5, "the game's log noting the new keymap")

    game.start_play()
    s.wait_until(lambda: seen_letter(s, game, seeded, 0) if game.letter_below(1) else None, 5,
                 f"{seeded.describe(0)} wholly in view")

    def same_letter(reading):
        return seeded.is_letter(0, reading)

    # Each key, by its X key code, pressed once and held until the game has read it.
    s.check(not game.press_letter(old_key, same_letter),
            f"the key that typed {target} before the switch still hits {target}")
    game.type_letter(new_key, same_letter)
    wait_next_letter(s, game, seeded, 1, 5)

    game.click_close_box()
    game.expect_closed_then_exit(time.monotonic(), "the close box")


run(test)

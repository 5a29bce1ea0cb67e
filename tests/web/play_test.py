"""Two whole games in one headless chromium, each frame's picture read as the page shows it.

First untouched, started with Enter: the green letter falls one pixel a frame, passes the bottom,
the game-over text shows with score 0, stays through the 3 s pause, and the end page follows,
offering another game. Then, with the game's time fixed so that its letters are known, started
with keypad Enter: a letter key held down hits once and not the same letter after it; a key
pressed with Shift and released after Shift leaves nothing stuck; a key whose code is another
letter's place (AZERTY's KeyW typing "z") types its character; each letter falls at the speed
the rule gives after the hits before it, pixels a frame; the score counts the hits."""

import itertools
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import (BLACK, FRAMES_TO_READ, FRAMES_TO_TAKE, GREEN, KEYS, WHITE, letter_in, letter_key, letters_of, title_glyph_fault,  # noqa: E402
                     run)

# Its letters: g g m m z e, so that one key meets its own letter twice in a row, twice.
SEED = 1800000495
# Where AZERTY puts the letters that stand elsewhere on QWERTY.
AZERTY_CODES = {"a": "KeyQ", "q": "KeyA", "z": "KeyW", "w": "KeyZ", "m": "Semicolon"}
# Each letter is watched over at least this many frames: enough for 5 % of a speed to be two pixels.
WATCHED_FRAMES = 40
SPEED_TOLERANCE = 0.05
# Headless chromium's animation frames come at 60.0 Hz.
PAGE_FRAME_SECONDS = 1 / 60


def fall_speeds(count):
    """Pixels a frame of each letter in turn, each after a hit: one more after as many hits at
    a speed as the speed, and one."""
    speed, hits_at_speed = 1, 0
    for _ in range(count):
        yield speed
        if hits_at_speed == speed:
            speed, hits_at_speed = speed + 1, 0
        else:
            hits_at_speed += 1


def falls(readings):
    """The readings cut into one run per letter, each a list of (frame count, top edge) while
    wholly in view: a new letter starts higher up."""
    runs, fall = [], []
    for frame, top in readings:
        if top is None or (fall and top < fall[-1][1]):
            if fall:
                runs.append(fall)
            fall = []
        if top is not None and top >= 1:
            fall.append((frame, top))
    return runs + ([fall] if fall else [])


def check_falls(s, readings, speeds, frame_interval):
    """Each letter fell by its speed a frame, in pixels over the frames the page counted while it
    was in view: never faster, and nearer its speed than the one before it. On a busy machine the
    page's thread is held up now and then, and the game shows fewer frames than the page counts
    (its mean frame interval, `frame_interval` in s from its log, tells how many fewer), and those
    it misses come together: over a short fall, a share of them can be many times the mean."""
    shown_share = min(1.0, PAGE_FRAME_SECONDS / frame_interval)
    runs = falls(readings)
    s.check(len(runs) == len(speeds), f"{len(runs)} letters seen falling, not {len(speeds)}")
    for i, (fall, speed) in enumerate(zip(runs, speeds)):
        frames = fall[-1][0] - fall[0][0]
        fallen = fall[-1][1] - fall[0][1]
        s.note(f"letter {i}: {fallen} px in {frames} frames ({fallen / max(frames, 1):.3f} a frame) over {len(fall)} "
               "readings")
        s.check(frames >= WATCHED_FRAMES, f"letter {i} watched over {frames} frames only")
        s.check(speed - 0.5 < fallen / frames <= speed * (1 + SPEED_TOLERANCE),
                f"letter {i} fell {fallen} px in {frames} frames, not {speed} px a frame (the game showed "
                f"{shown_share:.1%} of the frames)")
    return shown_share


def watch_fall(s, page):
    """Waits until the letter has been seen in view for WATCHED_FRAMES frames, and returns it."""
    first = s.wait_until(lambda: page.letter_below(1), 5, "the letter wholly in view")
    since = page.readings[-1][0]
    s.wait_until(lambda: page.letter() and page.readings[-1][0] - since >= WATCHED_FRAMES, 5,
                 f"the letter watched over {WATCHED_FRAMES} frames")
    return first


def test(s):
    s.start_browser()

    s.note("untouched game, Enter")
    page = s.open_page("untouched")
    title = page.wait_title()
    s.check(title.colours() <= {BLACK, WHITE}, f"title has colours outside black and white: {title.colours()}")
    fault = title_glyph_fault(title)
    s.check(fault is None, fault)
    page.watch_falls()
    page.start_play(KEYS["Enter"])
    over, before, shown = page.wait_game_over()
    readings = page.fall_readings()
    (first_frame, first_top), (last_frame, last_top) = falls(readings)[0][0], falls(readings)[0][-1]
    s.check(last_top - first_top >= 400, f"letter seen only from y={first_top} to y={last_top}")
    page.wait_end_page(before, shown, "the game-over picture")
    interval = page.frame_interval()
    s.check(interval is not None, "the log lacks the frame statistics")
    s.note(f"the game reports {1 / interval:.2f} frames a second")
    shown_share = check_falls(s, readings, [1], interval)
    # Over a whole fall the frames the game missed are near their mean share.
    s.check(last_top - first_top >= (shown_share - SPEED_TOLERANCE) * (last_frame - first_frame),
            f"the letter fell {last_top - first_top} px in {last_frame - first_frame} frames, with "
            f"{shown_share:.1%} of them shown")
    untouched_over = over

    s.note("typed game, keypad Enter, the letters known")
    letters = list(itertools.islice(letters_of(SEED), 6))
    s.note(f"letters: {' '.join(letters)}")
    page = s.open_page("typed", before_load=f"Date.now = () => {SEED} * 1000;")
    page.wait_title()
    page.watch_falls()
    page.start_play(KEYS["NumpadEnter"])

    s.note(f"{letters[0]} held down over the next {letters[1]}")
    held = letter_key(letters[0])
    watch_fall(s, page)
    s.check(page.press_letter(held, keep_down=True), f"{letters[0]} did not hit")
    try:
        s.wait_until(lambda: page.letter_below(1), 5, "the next letter wholly in view")
        s.check(page.frames_on(page.last_frame, FRAMES_TO_TAKE, f"frames with {letters[0]} still down") is not None,
                f"{letters[0]} held down hit the next letter too")
    finally:
        page.key_up(held)
    s.check(page.frames_on(page.frame_count(), FRAMES_TO_READ, f"frames after {letters[0]} went up") is not None,
            "the letter left its place with no key down")
    watch_fall(s, page)
    page.type_letter(held)

    s.note(f"{letters[2]} with Shift, Shift let go first; then {letters[3]}")
    watch_fall(s, page)
    page.key_down(KEYS["Shift"])
    shifted = letter_key(letters[2].upper(), f"Key{letters[2].upper()}")
    try:
        s.check(page.press_letter(shifted, keep_down=True), f"{letters[2].upper()} with Shift did not hit")
    finally:
        page.key_up(KEYS["Shift"])
        page.key_up(letter_key(letters[2]))
    watch_fall(s, page)
    page.type_letter(letter_key(letters[3]))

    s.note(f"{letters[4]} on AZERTY, at {AZERTY_CODES[letters[4]]}")
    watch_fall(s, page)
    page.type_letter(letter_key(letters[4], AZERTY_CODES[letters[4]]))

    s.note(f"{letters[5]} left to fall")
    over, before, shown = page.wait_game_over()
    readings = page.fall_readings()
    page.wait_end_page(before, shown, "the game-over picture")
    s.check(page.frame_interval() is not None, "the log lacks the frame statistics")
    check_falls(s, readings, list(fall_speeds(6)), page.frame_interval())
    # "GAME OVER   score:" is the same 18 half-width characters; only the number differs.
    s.check(untouched_over.crop(150, 200, 288, 32).same_as(over.crop(150, 200, 288, 32)),
            "game-over text differs before the score")
    s.check(not untouched_over.crop(438, 200, 202, 32).same_as(over.crop(438, 200, 202, 32)), "score still 0 after hits")
    s.check(letter_in(over) is None and over.count(GREEN) == 0, "letter still in view at game over")


run(test)

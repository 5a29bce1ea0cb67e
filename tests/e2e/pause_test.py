"""Minimizing the window, or switching to another window, holds the game: Log.txt tells of each
hold as it begins and ends, the letter keeps its place meanwhile, and it falls on from there
once the window is active again, around each hold no further than a pixel a frame at the frame
rate the game reports.

With PORUKAMI_TIME_SHIM naming the library that fixes the game's time() (the Linux build's
fault runs), the test knows every letter and also checks: the title without the focus and each
hold in play use next to no CPU, and a letter key held when the focus goes, and released in
another window, is not still down afterwards, so that its next press hits. Without it (the
Windows build under Wine) the two holds alone are checked."""

import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "faults"))
from faults import cpu_seconds, run, seen_letter, start_seeded_game, type_letter  # noqa: E402
from harness import LOG  # noqa: E402

# Waiting, the game services its window about every 25 ms: 3 % of a core is far above that
# and far below a loop that spins.
MOST_CPU_WAITING = 0.03
# How long a hold lasts: long enough to measure CPU use over, and without that to see the letter
# kept in place across many of the game's 25 ms looks at the window.
CPU_SECONDS = 4
HOLD_SECONDS = 2
# Other windows go where they cover no part of the game's.
OTHER_PLACE = (800, 640, 200, 100)


def cpu_share_over(s, game, seconds, what):
    """The share of a core the game uses over `seconds`, the observation window."""
    before = cpu_seconds(game.pid)
    s.wait_seconds(seconds, what)
    return (cpu_seconds(game.pid) - before) / seconds


def test(s):
    s.start_x()
    seeded = None
    if os.environ.get("PORUKAMI_TIME_SHIM"):
        game, seeded = start_seeded_game(s, "game", 1234567)
    else:
        game = s.start_game("game")
    game.wait_title()
    other = None

    def focus_other_window():
        nonlocal other
        other = s.other_window(*OTHER_PLACE)
        s.wait_until(other.viewable, 5, "other window shown")
        s.activate(other)

    def give_focus_back():
        other.close()
        s.activate(game.window)

    if seeded is not None:
        s.note("the title without the focus")
        mark = len(game.holds())
        focus_other_window()
        game.wait_hold_begins(LOG["hold_inactive"], mark)
        cpu = cpu_share_over(s, game, CPU_SECONDS, "the title without the focus")
        s.note(f"title without the focus: {cpu:.1%} CPU")
        s.check(cpu <= MOST_CPU_WAITING, f"{cpu:.1%} CPU while waiting without the focus")
        mark = len(game.holds())
        give_focus_back()
        game.wait_hold_over(mark)
        s.check(game.title_shown(), "the title went during the hold")

    game.start_play()
    if seeded is not None:
        s.note(f"play: {cpu_share_over(s, game, 2, 'play'):.1%} CPU")

    def falling_letter():
        return game.letter() if seeded is None else seen_letter(s, game, seeded, 0)

    # Each hold: the letter's place before and after, and the time the game ran between those
    # readings. Checked against the game's frame rate once it has ended.
    holds = []

    def expect_hold(what, cause, take_focus, give_back):
        """Runs `take_focus`: the game is to hold for `cause` until `give_back` has run, the
        letter in its place, then fall on."""
        before = falling_letter()
        s.check(before is not None, f"letter not in view before the {what}")
        game.shot(f"{what}-before")
        mark = len(game.holds())
        take_focus()
        game.wait_hold_begins(cause, mark)
        _, began_by = s.came_between
        # Written once the X server had the last frame: the screen shows the held letter.
        held = falling_letter() if game.window.viewable() else None
        if seeded is not None:
            cpu = cpu_share_over(s, game, CPU_SECONDS, f"the {what}")
            s.note(f"{what}: {cpu:.1%} CPU while held")
            s.check(cpu <= MOST_CPU_WAITING, f"{cpu:.1%} CPU during the {what}")
        else:
            s.wait_seconds(HOLD_SECONDS, f"the {what}")
        if held is not None:
            now = falling_letter()
            game.shot(f"{what}-held")
            s.check(now is not None and now.top == held.top,
                    f"letter moved from y={held.top} to {now and now.top} during the {what}")
        mark = len(game.holds())
        giving_back = time.monotonic()
        give_back()
        game.wait_hold_over(mark)
        # The hold ended after the last look that found it on, or, found over at once, after
        # the focus was given back.
        ended_after = s.came_between[0] or giving_back
        after = s.wait_until(falling_letter, 5, f"letter in view after the {what}")
        game.shot(f"{what}-after")
        s.note(f"{what}: letter at y={before.top} before, y={held and held.top} held, y={after.top} after")
        s.check(after.top >= before.top, f"letter moved up during the {what}")
        if held is not None:
            s.check(after.top >= held.top, f"letter moved up after the {what}")
        holds.append((what, before.top, after.top, began_by - before.seen_at + after.seen_at - ended_after))
        s.wait_until(lambda: game.letter_below(after.top + 20), 5, f"letter falling on after the {what}")

    expect_hold("minimize", LOG["hold_minimized"], lambda: s.minimize(game.window), lambda: s.activate(game.window))

    if seeded is None:
        expect_hold("switch to another window", LOG["hold_inactive"], focus_other_window, give_focus_back)
    else:
        first, second = seeded.keys[0], seeded.keys[1]
        s.check(first != second, f"the seed gives {first} twice: the held key would hit")
        s.note(f"key {second} held while the focus goes, released in the other window")
        # Held until the game has read it down; not letter 0's key, so letter 0 is to fall on.
        s.check(not game.press_letter(second, lambda reading: seeded.is_letter(0, reading), keep_down=True),
                f"letter 0 left its place with {second} down")

        def release_elsewhere():
            focus_other_window()
            s.key_up(second)

        expect_hold("switch to another window", LOG["hold_inactive"], release_elsewhere, give_focus_back)
        s.note(f"typing {first}, then {second}: each must hit, as {second} was released while the focus was away")
        type_letter(s, game, seeded, 0)

        def well_in_view():
            letter = seen_letter(s, game, seeded, 1)
            return letter is not None and letter.top >= 60

        s.wait_until(well_in_view, 10, f"letter 1 ({second}) well in view")
        type_letter(s, game, seeded, 1)

    closed = time.monotonic()
    s.ask_window_manager(game.window, "_NET_CLOSE_WINDOW", [0, 2])
    game.expect_closed_then_exit(closed, "Close")

    # The letter falls a pixel a frame at speed 1: only the spans around each hold, while the
    # game ran, may count, with a frame at each end of them and one that a late wake-up brings.
    fps = game.reported_fps()
    s.check(fps is not None, "Log.txt lacks the frame statistics")
    for what, before, after, running in holds:
        allowed = int(running * fps) + 3
        s.note(f"{what}: ran {running * 1000:.0f} ms around it, at {fps:.1f} frames a second at most {allowed} px")
        s.check(after - before <= allowed, f"letter fell {after - before} px around the {what}, more than {allowed}")


run(test)

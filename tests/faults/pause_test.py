"""While minimized or without the focus the game stands still: the letter keeps its place, the
process uses next to no CPU, and play goes on from there once the window is active again. A key
held when the focus goes, and released elsewhere, is not still "down" afterwards."""

import time

from faults import (FRAMES_TO_READ, close_window, cpu_seconds, frames_shown, letter_still_for, paced_fps, run, seen_letter,
                    start_seeded_game, type_letter)

# Waiting, the game services its window about every 25 ms: 3 % of a core is far above that
# and far below a loop that spins.
MOST_CPU_WAITING = 0.03


def cpu_share_over(s, game, seconds, what):
    """The share of a core the game uses over `seconds`, the observation window."""
    before = cpu_seconds(game.pid)
    s.wait_seconds(seconds, what)
    return (cpu_seconds(game.pid) - before) / seconds


def test(s):
    s.start_x()
    game, seeded = start_seeded_game(s, "game", 1234567)
    game.wait_title()
    first, second = seeded.keys[0], seeded.keys[1]
    s.check(first != second, f"the seed gives {first} twice: the held key would hit")

    s.note("the title without the focus")
    other = s.other_window(0, 0, 200, 100)
    s.activate(other)
    cpu = cpu_share_over(s, game, 4, "the title without the focus")
    s.note(f"title without the focus: {cpu:.1%} CPU")
    s.check(cpu <= MOST_CPU_WAITING, f"{cpu:.1%} CPU while waiting without the focus")
    other.close()
    s.activate(game.window)
    s.wait_until(game.title_shown, 5, "title shown again")

    game.start_play()
    s.note(f"play: {cpu_share_over(s, game, 2, 'play'):.1%} CPU")
    s.check(seen_letter(s, game, seeded, 0) is not None, "letter 0 not in view")
    game.shot("first-letter")

    # Each pause: the letter's place before and after, and the time the window was active
    # between those readings. Checked against the game's frame rate once it has ended.
    pauses = []

    def expect_pause(what, take_focus):
        """Runs `take_focus`; the game is to stand still for the 4 s that CPU use is measured
        over, then fall on once its window is active again."""
        before = seen_letter(s, game, seeded, 0)
        s.check(before is not None, f"letter not in view before the {what}")
        game.shot(f"{what}-before")
        take_focus()
        paused = time.monotonic()
        held = None
        if game.window.viewable():
            # The letter standing still shows the game has seen the focus go.
            s.wait_until(lambda: letter_still_for(s, game, 0.15), 5, f"letter held during the {what}")
            held = seen_letter(s, game, seeded, 0)
        cpu = cpu_share_over(s, game, 4, f"the {what}")
        if held is not None:
            now = seen_letter(s, game, seeded, 0)
            game.shot(f"{what}-held")
            s.check(now is not None and now.top == held.top,
                    f"letter moved from y={held.top} to {now and now.top} during the {what}")
        resumed = time.monotonic()
        s.activate(game.window)
        # The picture comes back with the first frame after the pause.
        after = s.wait_until(lambda: seen_letter(s, game, seeded, 0), 5, f"letter 0 in view after the {what}")
        game.shot(f"{what}-after")
        pauses.append((what, before.top, after.top, paused - before.seen_at + after.seen_at - resumed))
        s.note(f"{what}: letter at y={before.top} before, y={after.top} after, {cpu:.1%} CPU while inactive")
        s.check(after.top >= before.top, f"letter moved up during the {what}")
        s.check(cpu <= MOST_CPU_WAITING, f"{cpu:.1%} CPU during the {what}")

        def fallen_on():
            letter = seen_letter(s, game, seeded, 0)
            return letter is not None and letter.top >= after.top + 20

        s.wait_until(fallen_on, 5, f"letter 0 falling on after the {what}")

    expect_pause("minimize", lambda: s.minimize(game.window))

    s.note(f"key {second} held while the focus goes, released in the other window")
    # Held until the game has read it down; not letter 0's key, so letter 0 is to fall on.
    held = seen_letter(s, game, seeded, 0)
    s.check(held is not None, "letter 0 not in view")
    s.key_down(second)
    s.check(frames_shown(s, game, seeded, 0, held, FRAMES_TO_READ, 5, f"frames with {second} down") is not None,
            f"letter 0 left its place with {second} down")

    def release_elsewhere():
        nonlocal other
        other = s.other_window(0, 0, 200, 100)
        s.activate(other)
        s.key_up(second)

    expect_pause("focus loss", release_elsewhere)
    other.close()
    s.activate(game.window)

    s.note(f"typing {first}, then {second}: each must hit, as {second} was released while the focus was away")
    type_letter(s, game, seeded, 0)

    def well_in_view():
        letter = seen_letter(s, game, seeded, 1)
        return letter is not None and letter.top >= 60

    s.wait_until(well_in_view, 10, f"letter 1 ({second}) well in view")
    type_letter(s, game, seeded, 1)
    close_window(s, game.window)
    status = game.wait_exit(6)
    s.check(status == 0, f"exit status {status}")

    # The letter falls a pixel a frame, and the game shows at most one frame per pacing period:
    # only the moments around the switches, when the window was active, may count, and the few
    # frames the game takes to see a focus change.
    fps = paced_fps(game)
    s.check(fps is not None, "Log.txt lacks the pacing")
    for what, before, after, active in pauses:
        allowed = int(active * fps) + 5
        s.note(f"{what}: active {active * 1000:.0f} ms of it, at {fps:.1f} frames a second at most {allowed} px")
        s.check(after - before <= allowed, f"letter fell {after - before} px around the {what}, more than {allowed}")


run(test)

"""A whole game twice. First untouched: Enter starts play, the green letter falls one pixel per
frame at the frame rate the game reports (60 px/s), passes the bottom, the game-over text shows
with score 0, holds for the game's three-second pause and the game ends with 0. The game paces
itself by the X server's vertical blank (Xvfb has Present): at most 1 % of its frame intervals
are late, and the others average within 0.1 % of the period of its pacing. Then with letters
typed until one hits: the score is not 0."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import BLACK, GREEN, LOG, WHITE, run  # noqa: E402


def wait_game_over(s, game, since=None, seconds=15):
    """The game-over picture once its text shows, and a moment before it showed, or `since`,
    a moment before, when it showed at the first look: the game's pause begins in the pass
    after."""
    s.wait_until(game.game_over_shown, seconds, "game-over text")
    before = s.came_between[0]
    if before is None:
        s.check(since is not None, "the game-over text already at the first look")
        before = since
    return game.shot(f"{game.name}-over"), before


def whole_games(s, pacing_at_start=LOG["pacing_by_x_present"], exact_blanks=True, refresh=60):
    """The two games, on a display the session has started, the game pacing itself by the wait
    for the vertical blank that Log.txt's `pacing_at_start` names; `exact_blanks` where that
    comes on a clock of the display's own, whose period the frames are to keep; the display
    refreshes `refresh` times a second. Returns the rate the letter fell at."""
    s.note("untouched game")
    game = s.start_to_title("missed")
    game.start_play()
    play = game.shot("play")
    s.check(play.colours() <= {BLACK, GREEN}, f"play has colours outside black and green: {play.colours()}")
    first = game.letter()
    game.shot("fall-1")
    s.check(first is not None, "letter not visible while falling")
    # Over the whole fall: nearly the span of the frame statistics the game reports.
    seen = [first]

    def fallen_out():
        letter = game.letter()
        if letter is not None:
            seen.append(letter)
        return letter is None

    # 480 pixels a pixel a frame, with time to spare.
    fall_seconds = 900 / refresh
    s.wait_until(fallen_out, fall_seconds, "letter past the bottom edge")
    # The letter was still in view, so the game not yet over, at the look before.
    falling_until = s.came_after("the letter past the bottom edge")
    last = seen[-1]
    s.check(last.top - first.top >= 400, f"letter seen only from y={first.top} to y={last.top}")
    rate = (last.top - first.top) / (last.seen_at - first.seen_at)
    s.note(f"falls at {rate:.2f} px/s")

    over, over_at = wait_game_over(s, game, since=falling_until, seconds=fall_seconds)
    s.check(over.colours() <= {BLACK, WHITE}, f"game over has colours outside black and white: {over.colours()}")
    line = over.crop(0, 192, 640, 48).box(WHITE)
    s.check(line is not None and 150 <= line.left <= 154 and line.top + 192 >= 200 and line.top + 192 + line.height <= 232,
            f"game-over text at {line}, not in the box at (150, 200)")
    # At speed 1 the letter was last drawn with its top edge at 480, just past the bottom edge.
    s.check(over.count(GREEN) == 0, "letter still in view at game over")
    s.check(over.count(WHITE) == over.crop(0, 200, 640, 32).count(WHITE), "white pixels outside the game-over line")
    # Well inside the three seconds, by the clock: the picture is to stand still meanwhile.
    s.wait_seconds(1, "a second of the pause", since=over_at)
    s.check(game.shot("missed-held").same_as(over), "game-over picture changed during the pause")
    game.wait_exit_after_pause(over_at, "the game-over picture showed")
    # One pixel a frame: the rate seen on the screen is the frame rate the game measured itself.
    fps = game.reported_fps()
    s.check(fps is not None, "Log.txt lacks the frame statistics")
    s.note(f"the game reports {fps:.2f} frames a second")
    s.check(fps * 0.97 < rate < fps * 1.03,
            f"letter falls at {rate:.2f} px/s where the game shows {fps:.2f} frames a second")
    # Paced by the display, the game shows one frame a period and misses none.
    pacing = game.pacing_lines()
    s.note("; ".join(pacing))
    if not game.wine:
        # Xvfb offers Present, whose blanks come from a 60 Hz clock of the server's own.
        s.check(pacing and pacing[0].startswith(pacing_at_start),
                f"Log.txt names no pacing by the vertical blank ({pacing_at_start}) at start: {pacing}")
    period, mean, steady = game.paced_period_ms(), game.frame_interval(), game.steady_intervals()
    s.check(period is not None and mean is not None and steady is not None,
            f"Log.txt lacks the frame period or the frame statistics: {pacing}")
    intervals, late, steady_mean = steady
    s.note(f"mean frame interval {mean * 1000:.3f} ms, paced at {period:.3f} ms; {late} of {intervals} late, "
           f"the steady ones {steady_mean:.3f} ms on average")
    if exact_blanks:
        # A process held up (a busy machine) shows a frame late, over 1.5 periods, and the next
        # one goes back onto the schedule, so the pacing's own rate is that of the rest. Held up
        # now and then, not paced slowly: at most 1 % of the intervals late.
        s.check(late <= intervals * 0.01, f"{late} of {intervals} frame intervals late")
        s.check(abs(steady_mean - period) <= period * 0.001,
                f"frame intervals {steady_mean:.3f} ms on average, neither late nor right after one, not within "
                f"0.1 % of the {period:.3f} ms of its pacing")
    score_0 = over.crop(0, 200, 640, 32)

    s.note("letters typed")
    game = s.start_to_title("typed")
    game.start_play()
    s.note(f"{game.type_until_hit()} hit")
    over, over_at = wait_game_over(s, game, seconds=fall_seconds)
    game.wait_exit_after_pause(over_at, "the game-over picture showed")
    score_typed = over.crop(0, 200, 640, 32)
    # "GAME OVER   score:" is the same 18 half-width characters; only the number differs.
    differing = score_0.crop(150, 0, 288, 32).differing_pixels(score_typed.crop(150, 0, 288, 32))
    s.check(differing == 0, f"game-over text differs before the score ({differing} pixels)")
    s.check(not score_0.crop(438, 0, 202, 32).same_as(score_typed.crop(438, 0, 202, 32)), "score still 0 after a hit")
    return rate


def test(s):
    s.start_x()
    whole_games(s)


if __name__ == "__main__":
    run(test)

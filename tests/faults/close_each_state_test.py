"""Closing the window ends the game with status 0 once its 3 s pause is over, in every state: on
the title, while the letter falls, while minimized, while another window has the focus, and
during the game-over hold. Closed while the game runs or holds, the window goes at once, before
the pause, so no frame can follow; closed during the game-over hold, the game-over picture stays
as it was until the game ends, which the close does not delay."""

import time

from faults import OVER_LINE, WHITE, close_window, run
from harness import LOG

# The window manager relays the close and a busy machine may run the game late: neither is a
# figure of the game's, so this only catches a game that waits before it closes the window.
RELAY_SECONDS = 0.25
# A hold services the window about every 25 ms.
HOLD_SERVICE_SECONDS = 0.025


def close_running(s, game, state):
    """Closes the window of `game` in `state`; checks it goes at once and the game ends with 0
    after its pause."""
    closed = time.monotonic()
    close_window(s, game.window)
    shown_at = game.expect_closed_then_exit(closed, state)
    # The close is taken in the same pass or the next, or at the hold's next look.
    most = 2 * game.frame_interval("max") + HOLD_SERVICE_SECONDS + RELAY_SECONDS
    s.check(shown_at - closed <= most, f"{state}: window still there {shown_at - closed:.2f} s after the close, "
                                       f"more than {most:.2f} s")


def test(s):
    s.start_x()
    close_running(s, s.start_to_title("title"), "title")

    game = s.start_to_title("falling")
    game.start_play()
    close_running(s, game, "falling")

    game = s.start_to_title("minimized")
    game.start_play()
    # A minimized window shows nothing: the X server's word that it is unmapped is all there is.
    mark = len(game.holds())
    s.minimize(game.window)
    game.wait_hold_begins(LOG["hold_minimized"], mark)
    close_running(s, game, "minimized")

    game = s.start_to_title("unfocused")
    game.start_play()
    # Openbox may give a new window the focus as soon as it shows.
    mark = len(game.holds())
    other = s.other_window(0, 0, 200, 100)
    s.activate(other)
    game.wait_hold_begins(LOG["hold_inactive"], mark)
    close_running(s, game, "unfocused")
    other.close()

    # Untouched, the letter passes the bottom after 531 frames, about 9 s.
    game = s.start_to_title("hold")
    game.start_play()
    s.wait_until(game.game_over_shown, 15, "game-over text")
    # The pause begins in the pass after the game-over frame is shown.
    shown_after = s.came_after("the game-over text")
    over = game.shot("hold-over")
    # A moment inside the 3 s hold, by the clock: the game stops reading events once the
    # game-over frame is shown.
    s.wait_seconds(0.5, "half a second of the hold")
    close_window(s, game.window)
    # Watched for a second after the close, still inside the hold: nothing may change meanwhile.
    s.wait_seconds(1, "a second after the close")
    s.check(game.window.exists(), "the window went with the close during the hold")
    after = game.shot("hold-after-close")
    s.check(after.same_as(over), f"the picture changed after the close during the hold "
                                 f"({after.differing_pixels(over)} pixels)")
    s.check(over.crop(*OVER_LINE).count(WHITE) > 0, "no game-over text in the hold")
    game.wait_exit_after_pause(shown_after, "the game-over picture showed")
    s.note("game-over hold: picture unchanged after the close")

run(test)

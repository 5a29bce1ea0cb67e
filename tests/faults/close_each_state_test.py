"""Closing the window ends the game with status 0 within 3.5 s in every state: on the title,
while the letter falls, while minimized, while another window has the focus, and during the
game-over hold. Closed while the game runs, the window goes at once, so no frame can follow;
closed during the hold, the game-over picture stays as it was until the game ends."""

import time

from faults import OVER_LINE, WHITE, close_window, letter_still_for, run


def close_running(s, game, state):
    """Closes the window of `game` in `state`; checks it goes at once and the game ends with 0."""
    closed = time.monotonic()
    close_window(s, game.window)
    s.wait_until(lambda: not game.window.exists(), 3, f"{state}: window gone after the close")
    gone = time.monotonic() - closed
    status = game.wait_exit(6)
    took = time.monotonic() - closed
    s.check(status == 0, f"{state}: exit status {status}")
    s.check(gone <= 0.5, f"{state}: window still there {gone:.2f} s after the close")
    s.check(took <= 3.5, f"{state}: ended {took:.2f} s after the close")
    s.note(f"{state}: window gone after {gone * 1000:.0f} ms, exit 0 after {took:.2f} s")


def test(s):
    s.start_x()
    close_running(s, s.start_to_title("title"), "title")

    game = s.start_to_title("falling")
    game.start_play()
    close_running(s, game, "falling")

    game = s.start_to_title("minimized")
    game.start_play()
    # A minimized window shows nothing: the X server's word that it is unmapped is all there is.
    s.minimize(game.window)
    s.wait_until(lambda: not game.active(), 5, "game window inactive")
    close_running(s, game, "minimized")

    game = s.start_to_title("unfocused")
    game.start_play()
    other = s.other_window(0, 0, 200, 100)
    s.activate(other)
    # The letter standing still shows the game has seen the focus go.
    s.wait_until(lambda: letter_still_for(s, game, 0.15), 5, "letter held without the focus")
    close_running(s, game, "unfocused")
    other.close()

    # Untouched, the letter passes the bottom after 531 frames, about 9 s.
    game = s.start_to_title("hold")
    game.start_play()
    s.wait_until(game.game_over_shown, 15, "game-over text")
    over = game.shot("hold-over")
    # A moment inside the 3 s hold, by the clock: the game stops reading events once the
    # game-over frame is shown.
    s.wait_seconds(0.5, "half a second of the hold")
    closed = time.monotonic()
    close_window(s, game.window)
    # Watched for a second after the close, still inside the hold: nothing may change meanwhile.
    s.wait_seconds(1, "a second after the close")
    s.check(game.window.exists(), "the window went with the close during the hold")
    after = game.shot("hold-after-close")
    s.check(after.same_as(over), f"the picture changed after the close during the hold "
                                 f"({after.differing_pixels(over)} pixels)")
    s.check(over.crop(*OVER_LINE).count(WHITE) > 0, "no game-over text in the hold")
    status = game.wait_exit(6)
    took = time.monotonic() - closed
    s.check(status == 0, f"game-over hold: exit status {status}")
    s.check(took <= 3.5, f"game-over hold: ended {took:.2f} s after the close")
    s.note(f"game-over hold: picture unchanged after the close, exit 0 after {took:.2f} s")


run(test)

"""Display-mode changes the window can live with leave the game running; a change to 24 bits per
pixel, to 8 bits from another depth, or to less than 640x480 closes the window as the player
would, and the game ends with 0 about 3 s later. PORUKAMI_SEND_DISPLAY_CHANGE names the helper
that sends WM_DISPLAYCHANGE."""

import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import LOG, TITLE, run  # noqa: E402


def test(s):
    helper = os.environ.get("PORUKAMI_SEND_DISPLAY_CHANGE")
    s.check(helper is not None and Path(helper).exists(), "PORUKAMI_SEND_DISPLAY_CHANGE does not name the helper")
    s.start_x()

    def send_mode(bits, width, height):
        """Tells the game's window the display is now `bits` per pixel at `width` x `height`;
        the helper returns once the window has handled it."""
        sent = subprocess.run(["wine", helper, str(bits), str(width), str(height)], env=s.env,
                              capture_output=True, text=True)
        s.check(sent.returncode == 0, f"the helper could not send the mode change {bits} {width}x{height}: "
                                      f"{sent.stderr.strip()}")

    s.note("modes the game lives with")
    game = s.start_to_title("kept")
    for mode in ((16, 1024, 768), (32, 640, 480), (32, 1280, 1024)):
        send_mode(*mode)
        s.check(len(s.windows(TITLE)) == 1 and game.window.viewable(), f"the window went with a change to {mode}")
    changed = LOG["display_changed"].format(width=1280, height=1024, bits=32)
    s.check(changed in game.log(), "the game did not see the changes")
    s.press_until("Return", lambda: not game.title_shown(), 5, "title gone after Enter")

    for mode in ((24, 1024, 768), (8, 1024, 768), (32, 640, 400), (32, 600, 480)):
        s.note(f"a change to {mode}")
        if game is None:
            game = s.start_to_title("mode-{}-{}-{}".format(*mode))
        changed = time.monotonic()
        send_mode(*mode)
        game.expect_closed_then_exit(changed, f"the change to {mode}")
        s.check(game.stderr() == "", f"the game said: {game.stderr()!r}")
        game = None


run(test)

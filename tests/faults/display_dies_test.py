"""The X server dies mid-game: the game ends within a few seconds, without hanging or spinning.
Its exit status is reported, not prescribed: Xlib ends a client whose display is gone."""

import signal
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from seeded_game import cpu_seconds, run  # noqa: E402


def test(s):
    s.start_x()
    xvfb = s.started[0]
    game = s.start_to_title("game")
    letter = game.start_play()
    # Frames are being made when the display goes.
    s.wait_until(lambda: game.letter_moved_from(letter.top), 5, "letter falling")

    cpu_before = cpu_seconds(game.pid)
    cpu_last = cpu_before
    game.may_end = True
    killed = time.monotonic()
    xvfb.send_signal(signal.SIGKILL)
    xvfb.wait()

    def ended():
        """Whether the game has ended; reads its CPU time up to its end."""
        nonlocal cpu_last
        if not game.running():
            return True
        try:
            cpu_last = cpu_seconds(game.pid)
        except OSError:
            pass
        return False

    s.wait_until(ended, 10, "the game ended after its display died")
    took = time.monotonic() - killed
    cpu = cpu_last - cpu_before
    s.note(f"ended {took:.2f} s after the display died, exit status {game.process.returncode}, "
           f"{cpu * 1000:.0f} ms of CPU meanwhile")
    s.note(f"stderr: {game.stderr().strip()!r}")
    s.check(took <= 5, f"took {took:.2f} s to end")
    # Spinning for the whole wait would cost as much CPU time as wall time.
    s.check(cpu <= took / 4 + 0.05, f"used {cpu * 1000:.0f} ms of CPU in the {took:.2f} s before it ended")


run(test)

"""Without a display the game says why in one line on stderr and ends with 1."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import run  # noqa: E402


def test(s):
    s.env.pop("DISPLAY", None)
    # As in a desktop session: without it, libwayland's probe adds a complaint of its own.
    runtime = s.runtime_dir()
    game = s.start_game("game", env={"XDG_RUNTIME_DIR": str(runtime)}, may_end=True)
    status = game.wait_exit(8)
    stderr = game.stderr()
    s.check(status == 1, f"exit status {status} without a display")
    s.check(len(stderr.splitlines()) == 1 and re.match(r"porukami: .*display", stderr), f"stderr: {stderr!r}")
    s.note(f"said: {stderr.strip()}")


run(test)

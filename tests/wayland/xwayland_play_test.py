"""The X11 build under the compositor's Xwayland: the play test's two whole games, as on an X
server of its own (tests/e2e/play_test.py), its window floated by sway, its keys from the
virtual keyboard through Xwayland and its pixels read from the compositor's output. Xwayland's
Present takes its blanks from the compositor's frame callbacks, so the frames keep the
compositor's time, late now and then on a busy machine, not an exact period of a clock of the
X server's own as on Xvfb."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent / "e2e"))
from harness import run  # noqa: E402
from play_test import whole_games  # noqa: E402


def test(s):
    s.start_compositor()
    s.env["SDL_VIDEODRIVER"] = "x11"
    whole_games(s, exact_blanks=False)


run(test)

"""The game under SDL's Wayland driver: the play test's two whole games (tests/e2e/play_test.py),
paced by the compositor's frame callbacks. PORUKAMI_OUTPUT_REFRESH sets the output's rate (60 Hz
unless told): the letter falls a pixel a frame, so at that many pixels a second."""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent / "e2e"))
from harness import run  # noqa: E402
from play_test import whole_games  # noqa: E402


def test(s):
    refresh = int(os.environ.get("PORUKAMI_OUTPUT_REFRESH", "60"))
    s.start_compositor(refresh)
    s.env["SDL_VIDEODRIVER"] = "wayland"
    rate = whole_games(s, blank="Wayland frame callbacks")
    s.check(refresh * 0.97 < rate < refresh * 1.03,
            f"the letter fell at {rate:.2f} px/s on an output at {refresh} Hz")


run(test)

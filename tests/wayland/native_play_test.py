"""The game under SDL's Wayland driver: the play test's two whole games (tests/e2e/play_test.py),
paced by the compositor's frame callbacks. PORUKAMI_OUTPUT_REFRESH sets the output's rate (60 Hz
unless told): the letter falls a pixel a frame, so at about that many pixels a second. The
headless output starts each frame's period once it has drawn the one before, and a busy machine
holds the compositor up: its frames come a little less often than its rate, a late one now and
then, so the frames keep no exact period as under X Present."""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent / "e2e"))
from harness import LOG, run  # noqa: E402
from play_test import whole_games  # noqa: E402


def test(s):
    refresh = int(os.environ.get("PORUKAMI_OUTPUT_REFRESH", "60"))
    s.start_compositor(refresh)
    s.env["SDL_VIDEODRIVER"] = "wayland"
    rate = whole_games(s, pacing_at_start=LOG["pacing_by_wayland_frames"], exact_blanks=False, refresh=refresh)
    # Far from the rate of an output at half or twice this one's.
    s.check(refresh * 0.8 < rate < refresh * 1.03, f"the letter fell at {rate:.2f} px/s on an output at {refresh} Hz")


run(test)

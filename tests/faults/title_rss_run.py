"""Long run, not part of CI: the game on its title screen in a real window for MINUTES minutes
(default 10, from PORUKAMI_RSS_MINUTES), printing its resident set size (VmRSS) and peak (VmHWM)
every minute. Fails as soon as the game ends or its title goes.
    /usr/bin/python3 title_rss_run.py GAME"""

import os
import re
import time
from pathlib import Path
import sys

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from seeded_game import close_window, run  # noqa: E402


def memory(game):
    status = Path(f"/proc/{game.pid}/status").read_text()
    return "  ".join(re.findall(r"^(?:VmRSS|VmHWM):\s+\d+ kB", status, re.MULTILINE))


def test(s):
    minutes = int(os.environ.get("PORUKAMI_RSS_MINUTES", "10"))
    s.start_x()
    game = s.start_to_title("title")
    started = time.monotonic()
    s.note(f"start: {memory(game)}")
    for minute in range(1, minutes + 1):

        def minute_over():
            # The run's length is what is tested: the title is watched through each minute.
            s.check(game.title_shown(), f"the title went after {time.monotonic() - started:.0f} s")
            return time.monotonic() - started >= 60 * minute

        s.wait_until(minute_over, 70, f"minute {minute}")
        s.note(f"after {minute} min: {memory(game)}")
    close_window(s, game.window)
    s.note(f"exit status {game.wait_exit(6)}")


run(test)

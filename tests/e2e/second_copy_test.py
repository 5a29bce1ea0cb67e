"""A second copy started while the first runs shows no window, says so on stderr, leaves the
first copy's Log.txt alone and ends with 0; the first copy plays on."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import TITLE, run  # noqa: E402


def test(s):
    s.start_x()
    first = s.start_to_title("first")
    log = first.directory / "Log.txt"
    # The first copy goes on writing to it (a change of pacing, say): the second copy is to have
    # neither written nor replaced it.
    inode_before, text_before = log.stat().st_ino, log.read_bytes()

    s.note("second copy")
    second = s.start_game("second", directory=first.directory, may_end=True)
    s.wait_until(lambda: "already running" in second.stderr(), 5, "second copy's refusal on stderr")
    windows = s.windows(TITLE)
    s.check(windows == [first.window], f"windows {windows} while the second copy runs")
    status = second.wait_exit(8)
    s.check(status == 0, f"second copy ended with {status}")
    s.check(len(second.stderr().splitlines()) == 1, f"second copy wrote more than one line: {second.stderr()!r}")
    text_after = log.read_bytes()
    s.check(log.stat().st_ino == inode_before and text_after.startswith(text_before) and
            b"porukami platform log" not in text_after[len(text_before):],
            "second copy touched the first copy's Log.txt")

    s.note("first copy plays on")
    first.start_play()


run(test)

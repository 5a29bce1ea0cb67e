"""One copy of the game per user, and only while its window exists. A copy started with a stale
XDG_RUNTIME_DIR plays; one started with another XDG_RUNTIME_DIR is still refused. Once the
window is closed, a copy started during the closed one's 3 s pause runs, and the closed copy
has finished its Log.txt before and writes nothing after. After a game over the window stands
through the pause, and a copy started then is refused."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import TITLE, run  # noqa: E402


def expect_refused(s, name, runtime_dir):
    """A copy started with XDG_RUNTIME_DIR=`runtime_dir` is refused: one stderr line, no window
    of its own, exit 0."""
    windows = s.windows(TITLE)
    copy = s.start_game(name, env={"XDG_RUNTIME_DIR": str(runtime_dir)}, may_end=True)
    s.wait_until(lambda: "already running" in copy.stderr(), 5, f"refusal of the copy with XDG_RUNTIME_DIR={runtime_dir}")
    s.check(s.windows(TITLE) == windows, "the refused copy opened a window")
    status = copy.wait_exit(8)
    s.check(status == 0, f"the refused copy ended with {status}")
    s.check(len(copy.stderr().splitlines()) == 1, f"the refused copy's stderr: {copy.stderr()!r}")


def test(s):
    s.start_x()

    s.note("stale XDG_RUNTIME_DIR")
    first = s.start_to_title("stale", env={"XDG_RUNTIME_DIR": "/nonexistent"})
    first.start_play()

    s.note("another XDG_RUNTIME_DIR")
    other_runtime = s.evidence / "other-runtime"
    other_runtime.mkdir(mode=0o700)
    expect_refused(s, "other", other_runtime)

    s.note("a copy during the closed copy's pause")
    s.activate(first.window)
    s.press_keys("Alt_L", "F4")
    s.wait_until(lambda: not first.window.viewable(), 10, "window gone after Alt+F4")
    s.check(first.running(), "the first copy ended at once instead of pausing")
    # Within the pause: the first copy ending meanwhile fails the wait at once.
    s.wait_until(lambda: re.search("^frames presented:", first.log(), re.MULTILINE), 3,
                 "Log.txt finished after the window closed")
    first.may_end = True
    third = s.start_to_title("third", directory=first.directory)
    status = first.wait_exit(8)
    s.check(status == 0, f"the first copy ended with {status}")
    log = third.log()
    s.check(len(re.findall("^porukami platform log", log, re.MULTILINE)) == 1, "two copies wrote to one Log.txt")
    s.check(not re.search("^frames presented:", log, re.MULTILINE), "the closed copy wrote into the new copy's Log.txt")

    s.note("a copy during the game-over pause")
    third.start_play()
    s.wait_until(third.game_over_shown, 15, "game-over text")
    third.may_end = True
    expect_refused(s, "during-game-over", other_runtime)
    status = third.wait_exit(8)
    s.check(status == 0, f"the third copy ended with {status}")


run(test)

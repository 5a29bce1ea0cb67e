"""One copy of the game per browser profile and origin. A second copy, in a window of its own, is
refused: it shows no canvas, says on the page and in its console that the game already runs, and
ends after its 3 s pause while the first plays on. The lock goes with the first copy's game at
its end, and with a tab closed; where the browser has no Web Locks (outside a secure context)
the log says so and a handshake between the pages refuses a copy as well."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import KEYS, PAUSE_SECONDS, run  # noqa: E402

REFUSAL = "already running"
# What a page without Web Locks looks like: a browser outside a secure context.
NO_WEB_LOCKS = "delete Navigator.prototype.locks;"


def expect_refused(s, page):
    """`page` is refused: no canvas, the refusal on the page and in its console, and its end
    page once its 3 s pause, begun as the page started, is over."""
    page.may_end = True
    s.wait_until(lambda: any(REFUSAL in line for line in page.console()), 10, f"the refusal in {page}'s console")
    s.check("already runs" in page.status(), f"{page} says {page.status()!r}, not that the game already runs")
    s.check(not page.canvas_shown(), f"refused {page} shows its canvas")
    s.check(page.log() == "", f"refused {page} keeps a log: {page.log()!r}")
    s.wait_until(page.ended, PAUSE_SECONDS + 10, f"the end of refused {page}")
    started = page.evaluate("performance.timeOrigin") / 1000
    ended = started + page.evaluate("Module.endedAt") / 1000
    s.note(f"{page} ended {ended - started:.2f} s after it was opened")
    s.check(PAUSE_SECONDS <= ended - started <= PAUSE_SECONDS + 2, f"refused {page} ended {ended - started:.2f} s "
                                                                  "after it was opened, not after its 3 s pause")


def expect_runs(s, page, where):
    page.wait_title()
    line = next((line for line in page.log().splitlines() if line.startswith("one copy per display: ")), "")
    s.check(where in line, f"{page}'s log names the lock as {line!r}, not {where!r}")


def test(s):
    s.start_browser()

    s.note("a second copy while the first shows its title")
    first = s.open_page("first")
    expect_runs(s, first, "the Web Lock")
    # Another window: a second tab of the first one's window would slow the first one's frames.
    second = s.open_page("second", new_window=True)
    expect_refused(s, second)
    s.check(first.title_shown(), "the first copy's title went while the second was refused")

    s.note("the lock goes at the first copy's end")
    first.start_play(KEYS["Enter"])
    _, before, shown = first.wait_game_over()
    first.may_end = True
    third = s.open_page("third", new_window=True)
    expect_refused(s, third)
    first.wait_end_page(before, shown, "the game-over picture")
    fourth = s.open_page("fourth", new_window=True)
    expect_runs(s, fourth, "the Web Lock")

    s.note("the lock goes with a closed tab")
    s.tools.call("Target.closeTarget", targetId=fourth.target["id"])
    s.pages.remove(fourth)
    fifth = s.open_page("fifth", new_window=True)
    expect_runs(s, fifth, "the Web Lock")
    fifth.may_end = True

    s.note("without Web Locks")
    sixth = s.open_page("sixth", before_load=NO_WEB_LOCKS, new_window=True)
    expect_runs(s, sixth, "a BroadcastChannel")
    seventh = s.open_page("seventh", before_load=NO_WEB_LOCKS, new_window=True)
    expect_refused(s, seventh)
    s.check(sixth.title_shown(), "the sixth copy's title went while the seventh was refused")


run(test)

"""Play holds while the page's window is not focused and while the page is hidden, and goes on
where it stopped: chromium with its window on an Xvfb under openbox (headless chromium cannot hide
a page), another window made active, then chromium's window minimized with xdotool. The log tells
of each hold as it begins and ends; the letter keeps its place meanwhile and falls on from there."""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import KEYS, realwindow, run  # noqa: E402

HOLD_SECONDS = 1.5
# Past a hold, the letter falls on from its place: by the first look after it, the frames the
# harness takes to see it move (a busy machine may make that many), not the 90 of the hold.
MOST_PIXELS_ON = 30


def wait_hold(s, page, after, cause):
    """Waits until the log tells of a hold for `cause` after its first `after` hold lines."""

    def begun():
        lines = page.holds()[after:]
        return ("begins", cause) in lines or None

    s.wait_until(begun, 10, f"the log of {page} telling of a hold for {cause}")


def wait_runs(s, page, after):
    """Waits until the log's last hold line after its first `after` is an end: the game runs."""

    def over():
        lines = page.holds()[after:]
        return lines and lines[-1][0] == "ends" or None

    s.wait_until(over, 10, f"the log of {page} telling the hold is over")


def check_held(s, page, what):
    """The letter stays where it is for HOLD_SECONDS; returns its place."""
    held = page.letter()
    s.check(held is not None, f"no letter in view {what}")
    s.wait_seconds(HOLD_SECONDS, f"the hold {what}")
    now = page.letter()
    s.check(now is not None and now.top == held.top, f"the letter moved {what}: from {held} to {now}")
    return held.top


def check_falls_on(s, page, top, what):
    moved = s.wait_until(lambda: (letter := page.letter()) and letter.top != top and letter, 5,
                         f"the letter falling on after {what}")
    s.check(top < moved.top <= top + MOST_PIXELS_ON, f"after {what} the letter went from y={top} to y={moved.top}")


def test(s):
    x = realwindow.Session("hold", [], s.evidence / "x")
    failed = True
    try:
        x.start_x()
        s.require_tools(["xdotool"])
        s.start_browser(headless=False, display=x.env["DISPLAY"])
        page = s.open_page("game", focused=False)
        window = s.wait_until(lambda: next(iter(x.windows("DxLib - Chromium")), None), 10, "chromium's window")

        # Openbox makes the new window active, and the page has the focus.
        x_at, y_at = window.position()
        page.wait_title()
        page.start_play(KEYS["Enter"])
        s.wait_until(lambda: page.letter_below(20), 10, "the letter well in view")

        s.note("another window active")
        after = len(page.holds())
        other = x.other_window(820, 0, 200, 200)
        x.activate(other)
        wait_hold(s, page, after, "window inactive")
        top = check_held(s, page, "while another window is active")
        after = len(page.holds())
        x.activate(window)
        wait_runs(s, page, after)
        check_falls_on(s, page, top, "the focus came back")

        s.note("minimized")
        after = len(page.holds())
        subprocess.run(["xdotool", "windowminimize", str(window.id)], env=x.env, check=True)
        wait_hold(s, page, after, "window minimized")
        s.check(page.evaluate("document.visibilityState") == "hidden", "the minimized page is not hidden")
        top = check_held(s, page, "while minimized")
        after = len(page.holds())
        subprocess.run(["xdotool", "windowactivate", str(window.id)], env=x.env, check=True)
        s.wait_until(lambda: page.evaluate("document.visibilityState") == "visible", 10, "the page shown again")
        x.click(x_at + 400, y_at + 300)
        wait_runs(s, page, after)
        check_falls_on(s, page, top, "the page showed again")
        s.note(f"hold lines: {page.holds()}")
        failed = False
    finally:
        # Chromium goes before its X server.
        s.stop_browser(failed)
        x.close(failed)


run(test)

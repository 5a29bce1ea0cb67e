"""Five copies started at the same moment, each with another XDG_RUNTIME_DIR (none, empty, one
that does not exist): exactly one shows a window, the other four say so and exit 0 after about
3 s, as the lock is one per user. Once that one is killed with SIGKILL, a new copy starts
normally: the lock died with it."""

import signal
import time

from faults import TITLE, close_window, run


def test(s):
    s.start_x()
    (s.evidence / "runtime-a").mkdir(mode=0o700)
    (s.evidence / "runtime-b").mkdir(mode=0o700)
    runtimes = [None, "", "/nonexistent/runtime", str(s.evidence / "runtime-a"), str(s.evidence / "runtime-b")]

    copies = []
    for number, runtime in enumerate(runtimes, 1):
        # None: no XDG_RUNTIME_DIR at all.
        kept = s.env.pop("XDG_RUNTIME_DIR", None)
        # Four of them are to end; which four is seen below.
        copy = s.start_game(f"copy-{number}", env=None if runtime is None else {"XDG_RUNTIME_DIR": runtime},
                            may_end=True)
        if kept is not None:
            s.env["XDG_RUNTIME_DIR"] = kept
        copies.append(copy)
    started = time.monotonic()

    def refused(copy):
        return "already running" in copy.stderr()

    def settled():
        """Whether every copy has shown a window or said it is not the one running."""
        return sum(map(refused, copies)) + len(s.windows(TITLE)) >= 5

    s.wait_until(settled, 10, "five copies each showing a window or refused")
    windows = s.windows(TITLE)
    s.check(len(windows) == 1, f"{len(windows)} windows with five copies started")
    running = [copy for copy in copies if not refused(copy)]
    s.check(running, "all five copies refused")
    first = running[-1]
    first.may_end = False
    first.wait_window()
    s.check(first.window.pid() == first.pid, f"the window is process {first.window.pid()}'s, not that of {first}")
    s.note(f"{first} (XDG_RUNTIME_DIR {runtimes[copies.index(first)]!r}) runs the game")
    for copy in copies:
        if copy is first:
            continue
        status = copy.wait_exit(5)
        took = time.monotonic() - started
        said = copy.stderr()
        s.check(status == 0, f"{copy} ended with {status}")
        s.check(2.5 <= took <= 5, f"{copy} ended after {took:.2f} s, not about 3 s")
        s.check(said.count("\n") == 1, f"{copy} said: {said!r}")
        s.note(f"{copy}: no window, exit 0 after {took:.2f} s: {said.strip()}")
    s.check(first.running(), "the running copy ended")

    s.note("SIGKILL")
    first.may_end = True
    first.process.send_signal(signal.SIGKILL)
    first.process.wait()
    s.wait_until(lambda: not s.windows(TITLE), 5, "the killed copy's window gone")
    after = s.start_to_title("after-kill")
    s.check(after.stderr() == "", f"the new copy said: {after.stderr()!r}")
    s.note("a copy started after the SIGKILL shows its window")
    close_window(s, after.window)
    status = after.wait_exit(6)
    s.check(status == 0, f"the new copy ended with {status}")


run(test)

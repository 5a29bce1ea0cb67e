"""One copy of the game per user and display, and only while its window exists. A copy that is
refused shows no window, says so in one line on stderr, leaves the running copy's Log.txt alone
and ends with 0 once its 3 s pause is over; the running copy plays on. The cases, in a table:
each runs on the test's X server, and each leaves its copies closing, so that their pauses
pass while the next case runs; every copy's end is checked at the end."""

import signal
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import LOG, TITLE, Session, run  # noqa: E402

# Copies whose windows were closed, to end after their pauses: game, and when its pause began.
closing = {}


def close(s, game):
    """Closes `game`'s window as the window menu's Close does; its end is checked later. Once
    its window is closed, the game finishes its Log.txt and pauses: the log's last change is the
    pause's start."""
    game.may_end = True
    s.ask_window_manager(game.window, "_NET_CLOSE_WINDOW", [0, 2])
    s.wait_until(lambda: not game.window.viewable(), 10, f"{game}'s window gone after Close")
    s.wait_until(game.log_finished, 3, f"Log.txt of {game} finished")
    closing[game] = game.log_changed_at()


def start_refused(s, name, **options):
    """Starts a copy that is to be refused, as start_game does."""
    return s.start_game(name, may_end=True, **options)


def expect_refused(s, copies):
    """Waits until each of `copies` has said it is refused, in one stderr line, without a window of
    its own, and has ended with 0 once its pause, begun as it said so, was over."""
    windows = s.windows(TITLE)
    s.wait_until(lambda: all(["already running" in copy.stderr() for copy in copies]), 5,
                 f"the refusal of {', '.join(map(str, copies))} on stderr")
    said_at = {copy: copy.stderr_changed_at() for copy in copies}

    def ended():
        # Windows may go meanwhile, as one does at the end of a game-over pause.
        new = [window for window in s.windows(TITLE) if window not in windows]
        s.check(not new, f"a refused copy opened a window: {new}")
        # Each copy is looked at every time, so that each one's end is bracketed.
        return not any([copy.running() for copy in copies])

    s.wait_until(ended, 10, "the refused copies ended")
    for copy in copies:
        copy.check_pause(said_at[copy], "its refusal")
        said = copy.stderr()
        s.check(len(said.splitlines()) == 1, f"{copy} said more than one line: {said!r}")
        s.note(f"{copy}: {said.strip()}")


def while_one_runs(s):
    """A copy started while another shows its title, in the same directory."""
    first = s.start_to_title("first")
    log = first.directory / "Log.txt"
    # The first copy goes on writing to it (a change of pacing, say): the refused copy is to have
    # neither written nor replaced it.
    inode_before, text_before = log.stat().st_ino, log.read_bytes()
    expect_refused(s, [start_refused(s, "second", directory=first.directory)])
    text_after = log.read_bytes()
    s.check(log.stat().st_ino == inode_before and text_after.startswith(text_before) and
            b"porukami platform log" not in text_after[len(text_before):],
            "the refused copy touched the first copy's Log.txt")
    first.start_play()
    close(s, first)


def five_at_once_then_sigkill(s):
    """Five copies started at once, each with another XDG_RUNTIME_DIR (none, empty, one that does
    not exist, two of their own): exactly one shows a window. Once that one is killed with
    SIGKILL, a new copy starts normally: the lock died with it."""
    runtimes = [None, "", "/nonexistent/runtime", str(s.runtime_dir()), str(s.runtime_dir())]
    copies = []
    for number, runtime in enumerate(runtimes, 1):
        # None: no XDG_RUNTIME_DIR at all.
        kept = s.env.pop("XDG_RUNTIME_DIR", None)
        copies.append(start_refused(s, f"copy-{number}", env=None if runtime is None else {"XDG_RUNTIME_DIR": runtime}))
        if kept is not None:
            s.env["XDG_RUNTIME_DIR"] = kept

    def refused(copy):
        return "already running" in copy.stderr()

    s.wait_until(lambda: sum(map(refused, copies)) + len(s.windows(TITLE)) >= 5, 10,
                 "five copies each showing a window or refused")
    windows = s.windows(TITLE)
    s.check(len(windows) == 1, f"{len(windows)} windows with five copies started")
    running = [copy for copy in copies if not refused(copy)]
    s.check(len(running) == 1, f"{len(running)} copies not refused")
    first = running[0]
    first.may_end = False
    first.wait_window()
    s.check(first.window.pid() == first.pid, f"the window is process {first.window.pid()}'s, not that of {first}")
    s.note(f"{first} (XDG_RUNTIME_DIR {runtimes[copies.index(first)]!r}) runs the game")
    expect_refused(s, [copy for copy in copies if copy is not first])

    first.may_end = True
    first.process.send_signal(signal.SIGKILL)
    first.process.wait()
    s.wait_until(lambda: not s.windows(TITLE), 5, "the killed copy's window gone")
    after = s.start_to_title("after-kill")
    s.check(after.stderr() == "", f"the copy after the SIGKILL said: {after.stderr()!r}")
    close(s, after)


def other_runtime_dirs(s):
    """A copy started with a stale XDG_RUNTIME_DIR plays; one started with another XDG_RUNTIME_DIR
    is still refused."""
    first = s.start_to_title("stale", env={"XDG_RUNTIME_DIR": "/nonexistent"})
    first.start_play()
    other_runtime = s.evidence / "other-runtime"
    other_runtime.mkdir(mode=0o700)
    expect_refused(s, [start_refused(s, "other-runtime", env={"XDG_RUNTIME_DIR": str(other_runtime)})])
    close(s, first)


def after_the_window_closed(s):
    """Once a copy's window is closed, a copy started during its pause runs, in the same directory:
    the closed copy has finished its Log.txt before and writes nothing after."""
    first = s.start_to_title("closed")
    close(s, first)
    s.check(first.running(), "the closed copy ended at once instead of pausing")
    s.check(LOG["frames_presented"].search(first.log()), "Log.txt not finished once the window closed")
    later = s.start_to_title("during-pause", directory=first.directory)
    first.wait_exit_after_pause(closing.pop(first), "its Log.txt was finished")
    log = later.log()
    s.check(len(LOG["log_begins"].findall(log)) == 1, "two copies wrote to one Log.txt")
    s.check(not LOG["frames_presented"].search(log), "the closed copy wrote into the new copy's Log.txt")
    close(s, later)


def during_game_over(s):
    """After a game over the window stands through the pause, and a copy started then is refused."""
    first = s.start_to_title("game-over")
    first.start_play()
    s.wait_until(first.game_over_shown, 15, "game-over text")
    over_from = s.came_after("the game-over text")
    first.may_end = True
    expect_refused(s, [start_refused(s, "during-game-over")])
    first.wait_exit_after_pause(over_from, "the game-over picture showed")


def other_display(s):
    """A copy on another display plays while one runs on this one: the lock is the display's."""
    if s.command[0].endswith("wine"):
        # Windows keeps one copy a session, and one Wine server serves both displays.
        s.note("left out under Wine")
        return
    first = s.start_to_title("this-display")
    other = Session("other-display", s.command, s.evidence / "other-display")
    failed = True
    try:
        other.start_x()
        there = other.start_to_title("there")
        there.start_play()
        s.check(first.running() and first.window.viewable(), "the copy on the first display went")
        s.check(there.stderr() == "", f"the copy on the other display said: {there.stderr()!r}")
        closed_at = time.monotonic()
        other.ask_window_manager(there.window, "_NET_CLOSE_WINDOW", [0, 2])
        there.expect_closed_then_exit(closed_at, "Close on the other display")
        failed = False
    finally:
        other.close(failed)
    first.start_play()
    close(s, first)


CASES = [while_one_runs, five_at_once_then_sigkill, other_runtime_dirs, after_the_window_closed, during_game_over,
         other_display]


def test(s):
    s.start_x()
    for case in CASES:
        s.note(case.__name__.replace("_", " "))
        case(s)
    for game, paused_from in closing.items():
        game.wait_exit_after_pause(paused_from, "its Log.txt was finished")


run(test)

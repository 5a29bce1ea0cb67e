"""The game's window under SDL's Wayland driver: it opens floating, 640x480, titled DxLib, with
the keyboard focus, and keeps that size; its title screen is the very picture the X11 build
shows under the compositor's Xwayland, pixel for pixel. A copy under Xwayland and one under the
native driver refuse each other (one copy per desktop), a refused copy ending with 0 after its
pause. Enter starts play; the compositor's close ends the game with 0 after its pause, and the
lock file goes with the last copy. A start-up that fails says why."""

import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import AREA_HEIGHT, AREA_WIDTH, BLACK, GREEN, LOG, TITLE, WHITE, run  # noqa: E402

NATIVE = {"SDL_VIDEODRIVER": "wayland"}
XWAYLAND = {"SDL_VIDEODRIVER": "x11"}


def expect_refused(s, name, env):
    """A copy started now is refused: no window, the refusal on stderr, 0 after its pause."""
    copy = s.start_game(name, env=env, may_end=True)
    s.wait_until(lambda: "already running" in copy.stderr(), 10, f"the refusal of {copy} on stderr")
    said_at = copy.stderr_changed_at()
    s.wait_until(lambda: not copy.running(), 10, f"{copy} ended")
    copy.check_pause(said_at, "its refusal")
    s.check(not [w for w in s.windows(TITLE) if copy.owns(w)], f"the refused {copy} opened a window")


def close_and_expect_exit(s, game, how):
    closed = time.monotonic()
    s.close_window(game.window)
    game.expect_closed_then_exit(closed, how)


def lock_path(game):
    found = re.search(r"^one copy per display: \S+, locked in (\S+)$", game.log(), re.MULTILINE)
    return Path(found.group(1)) if found else None


def expect_start_failure(s, name, env):
    """A copy that cannot start shows no window, names what failed in Log.txt and on stderr,
    and ends with 1."""
    copy = s.start_game(name, env=env, may_end=True)
    status = copy.wait_exit(10)
    said = copy.stderr().strip().splitlines()
    s.note(f"{copy}: {said[-1] if said else ''!r}, status {status}")
    s.check(status == 1, f"{copy} ended with {status}, not 1")
    s.check(said and re.fullmatch(r"porukami: [^:]+: \S.*", said[-1]), f"{copy} gave no reason on stderr: {said}")
    s.check(re.search(r"^start-up failed: [^:]+: \S", copy.log(), re.MULTILINE),
            f"Log.txt of {copy} gives no reason: {copy.log()[-200:]!r}")


def test(s):
    s.start_compositor()
    s.note("a start-up that fails")
    expect_start_failure(s, "no-compositor", {**NATIVE, "WAYLAND_DISPLAY": "wayland-nonexistent"})

    s.note("the X11 build's title under Xwayland")
    x11 = s.start_to_title("xwayland", env=XWAYLAND)
    s.check(x11.window.shell() == "xwayland", f"the X11 copy's window is {x11.window.shell()}'s")
    x11_title = x11.shot("xwayland-title")
    s.note("a native copy beside it")
    expect_refused(s, "native-refused", NATIVE)
    close_and_expect_exit(s, x11, "the compositor's close of the X11 copy")

    s.note("the native window")
    game = s.start_to_title("native", env=NATIVE)
    window = game.window
    s.check(window.shell() == "xdg_shell", f"the window is {window.shell()}'s, not SDL's Wayland driver's")
    s.check(window.name() == TITLE, f"window titled {window.name()!r}")
    s.check(window.floating(), "the compositor tiled the window")
    s.check(window.size() == (AREA_WIDTH, AREA_HEIGHT), f"window {window.size()}, not 640x480")
    s.check(window.focused(), "the window did not open with the keyboard focus")
    s.check(LOG["pacing_by_wayland_frames"] in game.log(),
            f"Log.txt names no pacing by the frame callbacks: {game.pacing_lines()}")

    s.note("the title, pixel for pixel")
    title = game.shot("native-title")
    s.check(title.colours() <= {BLACK, WHITE}, f"title has colours outside black and white: {title.colours()}")
    differing = title.differing_pixels(x11_title)
    s.check(differing == 0, f"the title differs from the X11 build's in {differing} pixels")

    s.note("an Xwayland copy beside it")
    expect_refused(s, "xwayland-refused", XWAYLAND)

    s.note("Enter")
    game.start_play()
    play = game.shot("play")
    s.check(play.colours() <= {BLACK, GREEN}, f"play has colours outside black and green: {play.colours()}")
    s.check(window.floating() and window.size() == (AREA_WIDTH, AREA_HEIGHT),
            f"the window changed in play: {window.size()}, floating {window.floating()}")

    s.note("the compositor's close")
    lock = lock_path(game)
    s.check(lock is not None and lock.exists(), f"Log.txt names no lock file that exists: {lock}")
    close_and_expect_exit(s, game, "the compositor's close")
    s.check(not lock.exists(), f"the lock file {lock} stayed behind")


run(test)

"""Faults on the backend's X connection, each in a game in play, through the GC id Log.txt names.
Another client frees the GC: the error the next put draws is in Log.txt at once, with its code,
opcodes and sequence, and the game goes over to SDL's window surface and the own timer, so the
letter falls on and the close box ends the game with 0. The X server closes the connection (its
client killed by the GC's id): the game says so in Log.txt and goes on likewise; the letter falls
on, a typed letter hits, and the game ends with 0 at its game over. And a server without Present
(libxcb told so by a preloaded library): the game paces on its timer and puts as ever."""

import os
import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from seeded_game import run, seen_letter, start_seeded_game, type_letter, wait_over_line  # noqa: E402
from harness import FRAMES_TO_READ, LOG  # noqa: E402

SEED = 1
BROKE = LOG["connection_broke"]
ERRED = LOG["connection_erred"]
FALLBACK = LOG["fallback"]
X_KEYS = LOG["x_keys"]
BAD_GC = 13
PUT_IMAGE = 72
X_ERROR = LOG["x_error"]


def start_in_play(s, name, preload=()):
    """A seeded game in play with letter 0 wholly in view: the game, its letters and the id of
    the GC on the backend's connection."""
    game, seeded = start_seeded_game(s, name, SEED, preload=preload)
    game.wait_title()
    gc = s.wait_until(game.own_connection_gc, 5, "Log.txt naming the X connection's GC")
    s.note(f"{name}: GC 0x{gc:x}")
    s.check(X_KEYS in game.log(), f"{name}: Log.txt names another key source")
    game.start_play()
    s.wait_until(lambda: seen_letter(s, game, seeded, 0) if game.letter_below(1) else None, 5,
                 f"{seeded.describe(0)} wholly in view")
    s.check(not X_ERROR.search(game.log()), f"{name}: Log.txt tells of an X error before any fault")
    s.check(BROKE not in game.log() and ERRED not in game.log(), f"{name}: Log.txt tells of a fault before any")
    return game, seeded, gc


def falls_on(s, game, seeded, what):
    """Letter 0 moving on for some frames after `what`, read off the screen."""
    letter = s.wait_until(lambda: seen_letter(s, game, seeded, 0), 5, f"{seeded.describe(0)} in view")
    letter = game.frames_on(letter, FRAMES_TO_READ, lambda reading: seeded.is_letter(0, reading), f"frames after {what}")
    s.check(letter is not None, f"{seeded.describe(0)} left its place after {what}")


def paced_by_timer_after(s, game, why):
    """Log.txt, at the game's end, tells that SDL's window surface and the own timer took over
    for `why`, and the run ended on the timer."""
    pacing = game.pacing_lines()
    s.check(re.search(f"^{re.escape(why)}.*: {re.escape(FALLBACK)}$", game.log(), re.MULTILINE)
            and pacing[-1].startswith(LOG["pacing_by_timer"]),
            f"Log.txt's fall-back after {why}: {pacing}")


def gc_freed(s):
    game, seeded, gc = start_in_play(s, "gc-freed")
    s.free_gc(gc)
    error = s.wait_until(lambda: X_ERROR.search(game.log()), 5, "Log.txt telling of the X error a put drew")
    s.note(error.group(0))
    s.check(int(error.group(1)) == BAD_GC, f"error code {error.group(1)}, not BadGC ({BAD_GC})")
    s.check(int(error.group(2)) == PUT_IMAGE, f"major opcode {error.group(2)}, not PutImage's ({PUT_IMAGE})")
    s.check(int(error.group(4)) > 0, "the error names no request")
    s.wait_until(lambda: ERRED in game.log(), 5, "Log.txt telling of SDL's surface taking over")
    falls_on(s, game, seeded, "the GC was freed")
    game.shot("after-error")
    game.click_close_box()
    game.expect_closed_then_exit(time.monotonic(), "the close box")
    paced_by_timer_after(s, game, ERRED)


def connection_killed(s):
    game, seeded, gc = start_in_play(s, "killed")
    s.kill_client(gc)
    s.wait_until(lambda: BROKE in game.log(), 5, "Log.txt telling of the broken connection")
    falls_on(s, game, seeded, "the connection broke")
    game.shot("after-break")
    type_letter(s, game, seeded, 0)
    wait_over_line(s, game, 20, "over")
    game.wait_exit_after_pause(s.came_after("the game-over text"), "the game-over picture showed")
    paced_by_timer_after(s, game, BROKE)


def no_present(s):
    shim = os.environ.get("PORUKAMI_NO_PRESENT_SHIM")
    s.check(shim is not None and os.path.exists(shim), "PORUKAMI_NO_PRESENT_SHIM does not name the library")
    game, seeded, _ = start_in_play(s, "no-present", preload=[shim])
    pacing = game.pacing_lines()
    s.check(pacing[0].startswith(LOG["pacing_by_timer"]) and pacing[0].endswith(LOG["no_blank"])
            and LOG["no_present"] in game.log(),
            f"Log.txt's pacing at start-up: {pacing}")
    type_letter(s, game, seeded, 0)
    game.click_close_box()
    game.expect_closed_then_exit(time.monotonic(), "the close box")


def test(s):
    s.start_x()
    gc_freed(s)
    connection_killed(s)
    no_present(s)


run(test)

"""Games whose time() is fixed, on top of the real-window harness, so that the
test knows every letter and place they will draw, letters typed and seen hit, and the CPU time
a game uses."""

import ctypes
import os
from pathlib import Path

from harness import TITLE, WHITE, letter_in, run  # noqa: F401

LETTER_KEYS = "abcdefghijklmnopqrstuvwxyz"
# A letter's glyph lies in the 16-pixel cell from its left edge; V and W, emboldened, reach a
# little further left.
CELL_LEFT, CELL_RIGHT = -4, 16
# The game-over line, "GAME OVER   score:N", in its 32-pixel box at y = 200.
OVER_LINE = (0, 200, 640, 32)


class Seeded:
    """The letters a game seeded with `seed` draws, in order: the game calls srand(time(0)) and
    takes one rand() for a letter and one for its left edge, which this process's C library
    repeats."""

    def __init__(self, seed, count=500):
        self.seed = seed
        libc = ctypes.CDLL(None)
        libc.srand(ctypes.c_uint(seed))
        draws = [libc.rand() for _ in range(2 * count)]
        self.keys = [LETTER_KEYS[draw % 26] for draw in draws[0::2]]
        self.lefts = [draw % 600 for draw in draws[1::2]]

    def describe(self, k):
        return f"letter {k} ({self.keys[k]} at x={self.lefts[k]})"

    def is_letter(self, k, letter):
        """Whether `letter`, a reading of the screen, stands where letter k falls."""
        return letter is not None and self.lefts[k] + CELL_LEFT <= letter.box.left <= self.lefts[k] + CELL_RIGHT


def start_seeded_game(s, name, seed, prefix=(), preload=()):
    """Starts the game with time() fixed at `seed` (words in `prefix`, valgrind say, go before it
    on its command line; libraries in `preload` are preloaded too); returns the game and its
    Seeded letters."""
    shim = os.environ.get("PORUKAMI_TIME_SHIM")
    s.check(shim is not None and Path(shim).exists(), "PORUKAMI_TIME_SHIM does not name the time-fixing library")
    game = s.start_game(name, command=[*prefix, *s.command],
                        env={"LD_PRELOAD": ":".join([shim, *preload]), "PORUKAMI_FIXED_TIME": str(seed)})
    return game, Seeded(seed)


def seen_letter(s, game, seeded, k):
    """The letter on the screen now, failed unless it is letter k (None while above the view):
    another letter there means a key scored that was not meant to."""
    letter = game.letter()
    if letter is not None and not seeded.is_letter(k, letter):
        s.fail(f"a letter at x={letter.box.left} y={letter.top} where {seeded.describe(k)} falls")
    return letter


def type_letter(s, game, seeded, k, seconds=5):
    """Types letter k, wholly in view and falling: its key is pressed once and held until the
    game has read it, and the letter must go. The hit is what the screen shows next: letter
    k + 1 falling at its own place, not the game-over text."""
    letter = seen_letter(s, game, seeded, k)
    s.check(letter is not None and letter.top >= 1, f"{seeded.describe(k)} not wholly in view to be typed")
    game.type_letter(seeded.keys[k], lambda reading: seeded.is_letter(k, reading), seconds)
    wait_next_letter(s, game, seeded, k + 1, seconds)


def wait_next_letter(s, game, seeded, k, seconds):
    """Waits until letter k shows at its place, wholly in view: the sign that letter k - 1 was hit.
    The game-over text instead means it fell."""

    def shown():
        picture = game.picture()
        if picture.crop(*OVER_LINE).count(WHITE):
            s.fail(f"game over where {seeded.describe(k - 1)} was to be hit")
        letter = letter_in(picture)
        if letter is None or letter.top < 1:
            return None
        s.check(seeded.is_letter(k, letter),
                f"a letter at x={letter.box.left} y={letter.top} after the hit, not {seeded.describe(k)}")
        return letter

    return s.wait_until(shown, seconds, f"{seeded.describe(k)} in view after the hit")


def cpu_seconds(pid):
    """CPU time process `pid` has used, user and system."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def close_window(s, window):
    """Closes `window` as the window menu's Close does: the window manager asks the game to."""
    s.ask_window_manager(window, "_NET_CLOSE_WINDOW", [0, 2])


def type_letters(s, game, seeded, hits, seconds=10):
    """Types the first `hits` letters of a seeded game in play, each once it is well in view."""
    for k in range(hits):

        def well_in_view():
            letter = seen_letter(s, game, seeded, k)
            return letter is not None and letter.top >= 40

        s.wait_until(well_in_view, seconds, f"{seeded.describe(k)} well in view")
        type_letter(s, game, seeded, k, seconds)


def wait_over_line(s, game, seconds, name):
    """The game-over line, once it shows, kept as `name`.png with the whole picture."""
    s.wait_until(game.game_over_shown, seconds, "game-over text")
    return game.shot(name).crop(*OVER_LINE)


def calm_over_line(s, seed, hits):
    """The game-over line of a game on `seed` with its first `hits` letters typed calmly, the
    score a test's game is to show."""
    game, seeded = start_seeded_game(s, f"calm-{hits}", seed)
    game.wait_title()
    game.start_play()
    type_letters(s, game, seeded, hits)
    line = wait_over_line(s, game, 15, "calm-over")
    status = game.wait_exit(6)
    s.check(status == 0, f"exit status {status} after the calm game")
    return line

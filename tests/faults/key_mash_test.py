"""60 s of random key presses and releases, 15 s on the title and 45 s in play: every letter,
both Enter keys, Escape, F-keys, Alt+Enter, Tab, arrows, many keys held at once and then all
released. The game stays alive in a 640x480 window that never goes full screen, and the score at
game over is that of the hits the test saw happen. The game's time() is fixed, so the test knows
every letter to come: the mash never touches the letters that could score, and the test types
each letter once it has seen it fall, pressing its key once: for the frames the game needs to
read that press, the mash presses no other letter, as of two letters down in one frame the game
takes the earlier in the alphabet. The game-over line is then compared with that of a second
game on the same seed with the same number of hits typed calmly."""

import random
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from seeded_game import OVER_LINE, WHITE, calm_over_line, letter_in, run, start_seeded_game, type_letter  # noqa: E402
from harness import FRAMES_TO_READ  # noqa: E402

SEED = 424242
LETTERS = "abcdefghijklmnopqrstuvwxyz"
OTHERS = ["Left", "Right", "Up", "Down", "BackSpace", "1", "2", "3", "F1", "F2", "F3", "F5", "F6", "F7", "F8", "F9",
          "F10", "F11", "F12"]
ENTERS = ["Return", "KP_Enter"]
# Only tapped, never held, and never while Alt is down: held, they repeat, and with the Alt of
# an Alt+Enter they would make the window manager's Alt+F4 (close), Alt+Escape, Alt+Tab or
# Alt+Space.
TAPPED_ONLY = ["F4", "Escape", "Tab", "space"]
TITLE_SECONDS, PLAY_SECONDS = 15, 45
# How often the window is checked: its size, its state and the focus.
CHECK_EVERY = 0.25


def fall_speed(hits):
    """Pixels a frame after `hits` hits: speed s lasts s + 1 hits."""
    speed = 1
    while (speed - 1) * (speed + 2) // 2 + speed + 1 <= hits:
        speed += 1
    return speed


class Mash:
    """Random presses and releases. No action waits: a key's release is due at a time of its
    own, and is made by a later action, so that the test reads the screen between any two."""

    def __init__(self, s, seed):
        self.s = s
        self.random = random.Random(seed)
        self.down = {}  # key: when its release is due, None while held until a release action
        self.burst = False

    def pool(self, spared, enter_ok):
        pool = [key for key in LETTERS if key not in spared] + OTHERS
        return pool + ENTERS if enter_ok else pool

    def press(self, key, release_at):
        if key not in self.down:
            self.s.key_down(key)
        self.down[key] = release_at

    def release(self, keys):
        for key in list(keys):
            if self.down.pop(key, "up") != "up":
                self.s.key_up(key)

    def release_spared(self, spared):
        self.release([key for key in self.down if key in spared])

    def release_all(self):
        self.release(list(self.down))
        self.burst = False

    def act(self, spared, enter_ok):
        """One random action. Letters in `spared` are left alone; Enter, also that of Alt+Enter,
        only when `enter_ok`: on the title it starts play."""
        now = time.monotonic()
        due = [key for key, at in self.down.items() if at is not None and at <= now]
        if due:
            self.release(due)
            self.burst = self.burst and any(at is not None for at in self.down.values())
            return
        pool = self.pool(spared, enter_ok)
        choice = self.random.randrange(10)
        if choice == 0 and not self.burst:
            # Many keys at once, held for 0.1 to 0.3 s, then all released.
            self.burst = True
            release_at = now + 0.1 * self.random.randint(1, 3)
            for key in self.random.choices(pool, k=self.random.randint(6, 15)):
                self.press(key, release_at)
        elif choice == 1 and enter_ok and "Alt_L" not in self.down:
            release_at = now + self.random.uniform(0.03, 0.15)
            self.press("Alt_L", release_at)
            self.press("Return", release_at)
        elif choice in (2, 3):
            self.press(self.random.choice(pool), None)
        elif choice == 4:
            self.release([key for key, at in self.down.items() if at is None])
        elif choice == 5 and "Alt_L" not in self.down:
            self.press(self.random.choice(TAPPED_ONLY), now)
        else:
            self.press(self.random.choice(pool), now + self.random.uniform(0, 0.06))


def test(s):
    s.start_x()
    game, seeded = start_seeded_game(s, "mash", SEED)
    game.wait_title()
    mash_seed = random.randrange(1 << 32)
    s.note(f"mash seed {mash_seed}")
    mash = Mash(s, mash_seed)
    trace = open(s.evidence / "mash-trace.txt", "w")
    checked = 0.0

    def expect_intact(when, picture):
        """Fails at once when the game has ended or its window changed."""
        nonlocal checked
        if not game.running():
            s.keep(picture, "last-seen")
            s.fail(f"the game ended with status {game.process.returncode} during the mash ({when}); "
                   f"stderr: {game.stderr().strip()!r}")
        if time.monotonic() - checked < CHECK_EVERY:
            return
        size = game.window.size()
        s.check(size == (640, 480), f"window is {size} ({when})")
        s.check("_NET_WM_STATE_FULLSCREEN" not in game.window.state(), f"window went full screen ({when})")
        s.check(game.active(), f"the game's window lost the focus ({when})")
        checked = time.monotonic()

    s.note(f"{TITLE_SECONDS} s on the title")
    start = time.monotonic()
    while time.monotonic() - start < TITLE_SECONDS:
        mash.act("", enter_ok=False)
        picture = game.picture()
        expect_intact("title", picture)
        if not picture.crop(0, 160, 640, 32).count(WHITE):
            s.keep(picture, "title-gone")
            s.fail("the title went during the mash")
    mash.release_all()

    def quiet_frames(k, letter):
        """Mashes on without a letter key going down until letter k, read as `letter`, has moved
        FRAMES_TO_READ frames: every letter pressed before has been read by then."""
        deadline = time.monotonic() + 5
        moves = 0
        while moves < FRAMES_TO_READ:
            s.check(time.monotonic() < deadline, f"{seeded.describe(k)} did not fall {FRAMES_TO_READ} frames within 5 s")
            mash.act(set(LETTERS), enter_ok=True)
            picture = game.picture()
            expect_intact("play", picture)
            now = letter_in(picture)
            if now is None or not seeded.is_letter(k, now) or now.top < letter.top:
                s.keep(picture, "unexpected-letter")
                s.fail(f"{seeded.describe(k)} left its place before it was typed")
            if now.top != letter.top:
                moves += 1
                letter = now

    s.note(f"{PLAY_SECONDS} s of play")
    s.press_until("Return", lambda: not game.title_shown(), 5, "title gone after Enter")
    play_start = time.monotonic()
    hits = 0
    letting_go = None  # when the last letter was left to fall
    first = previous = None  # the first and the last reading of the current letter in view
    rate = 0.0  # px/s the current letter fell at from its first reading to its last
    last_read = None
    slowest_step = 0.0  # s between two readings, the test's slowest
    while True:
        spared = set(seeded.keys[hits : hits + 3])
        mash.release_spared(spared)
        mash.act(spared, enter_ok=True)
        picture = game.picture()
        now = picture.taken_at
        if last_read is not None:
            slowest_step = max(slowest_step, now - last_read)
        last_read = now
        expect_intact("play", picture)
        letter = letter_in(picture)
        print(f"{now - play_start:.3f} s: {hits} hits, letter {letter and letter.box}", file=trace)
        # The game-over picture may keep the bottom of the last letter.
        if picture.crop(*OVER_LINE).count(WHITE):
            s.keep(picture, "mash-over")
            s.check(letting_go is not None, f"game over: {seeded.describe(hits)} fell untyped")
            over = picture.crop(*OVER_LINE)
            break
        if letting_go is not None:
            # The last letter falls untouched past the bottom: 531 frames at most, 9 s at 60 Hz.
            s.check(now - letting_go < 15, "no game over 15 s after the last letter was let go")
            continue
        if letter is None or letter.top < 1:
            first = previous = None
            continue
        if not seeded.is_letter(hits, letter) or (previous is not None and letter.top < previous.top):
            s.keep(picture, "unexpected-letter")
            s.fail(f"{seeded.describe(hits)} left its place before it was typed: a letter at "
                   f"x={letter.box.left} y={letter.top}")
        first = first or letter
        previous = letter
        if letter.top == first.top:
            continue
        # Seen falling: its rate, and the test's slowest step, say how far down it may be typed.
        rate = (letter.top - first.top) / (now - first.seen_at)
        # Half way down, so that the mash has the time above it; higher once it falls so fast that
        # from one reading to the next and the typing after it (twice the slowest step), and the
        # quiet frames and the press's, it could reach the bottom.
        typed_at = min(240, 440 - rate * 2 * slowest_step - 2 * FRAMES_TO_READ * fall_speed(hits))
        if letter.top < typed_at:
            continue
        if now - play_start >= PLAY_SECONDS:
            letting_go = now
        elif typed_at < 1:
            s.note(f"play let go after {now - play_start:.1f} s: {rate:.0f} px/s is too fast for the "
                   f"test's slowest step of {slowest_step * 1000:.0f} ms")
            letting_go = now
        else:
            quiet_frames(hits, letter)
            type_letter(s, game, seeded, hits)
            hits += 1
            first = previous = last_read = None
    mash.release_all()
    trace.close()
    status = game.wait_exit(6)
    s.check(status == 0, f"exit status {status} after the mash")
    s.note(f"mash made {hits} hits, each with one press; the last letter read fell at about "
           f"{rate:.0f} px/s; the slowest step between two readings took {slowest_step * 1000:.0f} ms")

    s.note(f"the same seed, {hits} hits typed calmly")
    calm = calm_over_line(s, SEED, hits)
    differing = over.differing_pixels(calm)
    s.check(differing == 0, f"the mashed game's score differs from that of {hits} calm hits ({differing} pixels)")
    s.note(f"score at game over equals the {hits} hits made")


run(test)

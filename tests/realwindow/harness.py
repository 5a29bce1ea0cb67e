"""Real-window tests: a private X server, the game started from a command, and the screen,
keyboard, pointer and window manager driven straight through the X protocol, so that no key
or picture costs a process. Every wait is a condition with a deadline, and the first sign that
a game ended early fails the test at once. A failing test keeps its evidence (screenshots, each
game's Log.txt, stdout and stderr) and prints where it is; a passing one leaves nothing.

A test file is a function of a Session, run by run():
    /usr/bin/python3 some_test.py [--evidence DIR] GAME_COMMAND...
GAME_COMMAND is the game binary, or "wine path/porukami.exe".
"""

import argparse
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import zlib
from collections import namedtuple
from pathlib import Path

SKIP = 77
try:
    import numpy
    from Xlib import X, XK, Xutil, error as xerror
    from Xlib.display import Display
    from Xlib.ext import xtest
    from Xlib.protocol import event as xevent
except ImportError as missing:
    print(f"missing {missing.name} (install python3-xlib python3-numpy)", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") == "true" else SKIP)

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREEN = (0, 255, 0)
AREA_WIDTH, AREA_HEIGHT = 640, 480
TITLE = "DxLib"
# A reading of the whole drawing area costs the harness about 10 ms and the X server some too:
# reading all the time would take the game's share of a busy machine.
POLL_SECONDS = 0.02
# Frames the screen shows after an X event before the game is sure to have read it: the first
# may have been made before the event, the second may have read the keyboard before the event
# reached it; the game waits for the server to take each frame, so the third read it.
FRAMES_TO_READ = 3
# The game's pause between the end of its loop and its shutdown.
PAUSE_SECONDS = 3.0
# What the shutdown after the pause may take: SDL's, X's and Wine's teardown and the process's
# exit have no figure of the game's, so this only catches a game that hangs there.
SHUTDOWN_SECONDS = 1.5
# How long after the game finished its log its window may still be seen: the X server takes the
# destroy request sent before, and Wine takes its X window down after the window's WM_DESTROY,
# which writes the log. Neither is a figure of the game's; this only catches a window kept into
# the pause.
TEARDOWN_SECONDS = 0.25

# Log.txt's wording, all that the tests look for, in one table: a string is looked for as it
# stands, a pattern with re (re.MULTILINE: ^ and $ are a line's ends).
LOG = {
    # Start-up.
    "log_begins": re.compile(r"^porukami platform log", re.MULTILINE),
    "start_failed_no_display": "start-up failed: no display",
    "video_driver": "\nvideo driver:",
    "font_open_failed": "error: TTF_OpenFontIndex: ",
    "puts": "drawing: X PutImage",
    "x_keys": "keys: read on the backend's X connection",
    "gc": re.compile(r"\bGC (0x[0-9a-f]+)"),
    "window_placed": re.compile(r"window: (\d+)x(\d+) at \((-?\d+), (-?\d+)\), "
                               r"drawing area at \((-?\d+), (-?\d+)\)"),
    "font_at_32_px": re.compile(r"^font: .* at 32 px.*height (\d+)", re.MULTILINE),
    # During the run. A hold line names its cause, one of the "hold_" words.
    "hold": re.compile(r"^hold (begins|ends): (.+)$", re.MULTILINE),
    "hold_minimized": "window minimized",
    "hold_inactive": "window inactive",
    "hold_grab": "window manager grab",
    "keymap_changed": "keymap changed",
    "display_changed": "display changed to {width}x{height} at {bits}",
    "no_text_rendered": "error: rendering text: no text rendered",
    "x_error": re.compile(r"^X error on the backend's connection: code (\d+), major opcode (\d+), "
                          r"minor opcode (\d+), sequence (\d+)$", re.MULTILINE),
    "connection_broke": "the X connection broke",
    "connection_erred": "the X connection drew an X error",
    "fallback": "SDL's window surface, SDL's keys and the own timer from now on",
    # The pacing: at start-up, at every change, and at the end. The "why_" words say why the own
    # timer took over.
    "pacing": re.compile(r"^pacing.*$", re.MULTILINE),
    "pacing_by_any": re.compile(r"^pacing: ", re.MULTILINE),
    "pacing_period": re.compile(r"^pacing: .*?([0-9.]+) ms per frame", re.MULTILINE),
    "pacing_by_x_present": "pacing: vertical blank (X Present)",
    "pacing_by_wayland_frames": "pacing: vertical blank (Wayland frame callbacks)",
    "pacing_by_timer": "pacing: own timer",
    "timer": "own timer",
    "no_blank": "(no vertical blank)",
    "no_present": "no vertical blank: the X server has no Present extension",
    # At the end: the frame statistics, then the pacing.
    "frames_presented": re.compile(r"^frames presented: (\d+)$", re.MULTILINE),
    "frame_intervals": re.compile(r"^frame interval over (?P<intervals>\d+) intervals: mean (?P<mean>[0-9.]+) ms.* "
                                  r"max (?P<max>[0-9.]+) ms, late (?P<late>\d+) .* right after one at "
                                  r"(?P<steady_mean>[0-9.]+) ms", re.MULTILINE),
}

Box = namedtuple("Box", "left top width height")


class Failure(Exception):
    """What the test saw go wrong."""


def packed(colour):
    red, green, blue = colour
    return red << 16 | green << 8 | blue


class Picture:
    """Pixels of a part of the screen as 0xRRGGBB, rows first, and when they were read."""

    def __init__(self, pixels, taken_at):
        self.pixels = pixels
        self.taken_at = taken_at

    def crop(self, left, top, width, height):
        return Picture(self.pixels[top : top + height, left : left + width], self.taken_at)

    def mask(self, colour):
        return self.pixels == packed(colour)

    def count(self, colour):
        return int(numpy.count_nonzero(self.mask(colour)))

    def box(self, colour):
        """The bounding box of the pixels of `colour`, or None."""
        mask = self.mask(colour)
        rows, columns = numpy.flatnonzero(mask.any(axis=1)), numpy.flatnonzero(mask.any(axis=0))
        if rows.size == 0:
            return None
        return Box(int(columns[0]), int(rows[0]), int(columns[-1] - columns[0] + 1), int(rows[-1] - rows[0] + 1))

    def colours(self):
        return {(int(value) >> 16, int(value) >> 8 & 0xFF, int(value) & 0xFF) for value in numpy.unique(self.pixels)}

    def same_as(self, other):
        return self.pixels.shape == other.pixels.shape and numpy.array_equal(self.pixels, other.pixels)

    def differing_pixels(self, other):
        return int(numpy.count_nonzero(self.pixels != other.pixels))

    def save_png(self, path):
        height, width = self.pixels.shape
        rows = numpy.zeros((height, 1 + width * 3), dtype=numpy.uint8)  # filter byte 0 per row
        for channel, shift in enumerate((16, 8, 0)):
            rows[:, 1 + channel :: 3] = self.pixels >> shift & 0xFF

        def chunk(kind, data):
            body = kind + data
            return len(data).to_bytes(4, "big") + body + (zlib.crc32(body) & 0xFFFFFFFF).to_bytes(4, "big")

        header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
        Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                               chunk(b"IDAT", zlib.compress(rows.tobytes(), 1)) + chunk(b"IEND", b""))


class Letter(namedtuple("Letter", "box seen_at")):
    """The falling letter as one reading saw it: its box in the drawing area, and when."""

    @property
    def top(self):
        return self.box.top


def letter_in(picture):
    box = picture.box(GREEN)
    return None if box is None else Letter(box, picture.taken_at)


def title_glyph_fault(title):
    """Why the four katakana of title picture `title` are not real glyphs, or None: a face
    without Japanese glyphs draws one box four times, or nearly nothing."""
    cells = [title.crop(150 + i * 32, 160, 32, 32) for i in range(4)]
    for i, cell in enumerate(cells):
        for j in range(i):
            if cell.same_as(cells[j]):
                return f"title glyphs {i} and {j} are the same picture"
        if cell.count(WHITE) <= 40:
            return f"title glyph {i} nearly empty"
    return None


def read_text(path):
    """The file's text, or "" when there is none (or a directory stands there)."""
    try:
        return path.read_text(errors="replace")
    except OSError:
        return ""


def set_parent_death_signal():
    # A test killed outright takes its X server and games with it.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Window:
    """An X window of the screen, by id."""

    def __init__(self, session, xwindow):
        self.session = session
        self.xwindow = xwindow
        self.id = xwindow.id

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __repr__(self):
        return f"window 0x{self.id:x}"

    def _ask(self, request, default=None):
        try:
            return request()
        except (xerror.BadWindow, xerror.BadDrawable, xerror.BadMatch):
            return default

    def viewable(self):
        attributes = self._ask(self.xwindow.get_attributes)
        return attributes is not None and attributes.map_state == X.IsViewable

    def exists(self):
        return self._ask(self.xwindow.get_geometry) is not None

    def size(self):
        geometry = self._ask(self.xwindow.get_geometry)
        return None if geometry is None else (geometry.width, geometry.height)

    def position(self):
        """Where the window's top left corner lies on the screen, or None once it is gone."""
        at = self._ask(lambda: self.session.root.translate_coords(self.xwindow, 0, 0))
        return None if at is None else (at.x, at.y)

    def property(self, name, kind=X.AnyPropertyType):
        value = self._ask(lambda: self.xwindow.get_full_property(self.session.atom(name), kind))
        if value is None:
            return None
        return value.value if isinstance(value.value, (str, bytes)) else list(value.value)

    def state(self):
        """The names in _NET_WM_STATE."""
        return {self.session.atom_name(atom) for atom in self.property("_NET_WM_STATE") or []}

    def frame_extents(self):
        """left, right, top, bottom of the window manager's frame, or None before it has one."""
        extents = self.property("_NET_FRAME_EXTENTS")
        return tuple(extents) if extents else None

    def normal_hints(self):
        return self._ask(self.xwindow.get_wm_normal_hints)

    def pid(self):
        pid = self.property("_NET_WM_PID")
        return pid[0] if pid else None

    def name(self):
        name = self.property("_NET_WM_NAME")
        if name is None:
            name = self._ask(self.xwindow.get_wm_name)
        return name.decode() if isinstance(name, bytes) else name

    def resize(self, width, height):
        self.xwindow.configure(width=width, height=height)
        self.session.display.sync()


class Game:
    """One run of the game: its process, its working directory (Log.txt, stdout.txt,
    stderr.txt) and, once shown, its window."""

    def __init__(self, session, name, command, directory, env, may_end):
        self.session = session
        self.name = name
        self.directory = directory
        self.output = session.evidence / name
        self.wine = Path(command[0]).name == "wine"
        self.window = None
        self.seen = []  # pictures read during the last press
        self.seen_running_at = time.monotonic()
        self.seen_ended_by = None
        # Until the test expects its end, a game that ends fails the test at once.
        self.may_end = may_end
        directory.mkdir(parents=True, exist_ok=True)
        self.output.mkdir(parents=True, exist_ok=True)
        with open(self.output / "stdout.txt", "wb") as out, open(self.output / "stderr.txt", "wb") as err:
            self.process = subprocess.Popen(command, cwd=directory, env=env, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL, preexec_fn=set_parent_death_signal)
        self.pid = self.process.pid

    def __repr__(self):
        return f"game {self.name} (pid {self.pid})"

    def running(self):
        """Whether the process runs; each answer also brackets its end: it ended after the
        last look that found it running and by the first that did not."""
        asked_at = time.monotonic()
        if self.process.poll() is None:
            self.seen_running_at = asked_at
            return True
        if self.seen_ended_by is None:
            self.seen_ended_by = time.monotonic()
        return False

    def stderr(self):
        return read_text(self.output / "stderr.txt")

    def log(self):
        return read_text(self.directory / "Log.txt")

    def frame_interval(self, which="mean"):
        """The interval between frames the game reports in Log.txt (written once its window is
        closed or the game is over) in seconds, its mean or its max, or None."""
        found = LOG["frame_intervals"].search(self.log())
        return float(found.group(which)) / 1000 if found else None

    def steady_intervals(self):
        """From the frame statistics in Log.txt: how many intervals there were, how many of them
        were late (over 1.5 periods), and the mean in ms of those neither late nor right after a
        late one; or None."""
        found = LOG["frame_intervals"].search(self.log())
        return (int(found["intervals"]), int(found["late"]), float(found["steady_mean"])) if found else None

    def reported_fps(self):
        """The frame rate the game reports in Log.txt, or None."""
        interval = self.frame_interval()
        return 1 / interval if interval else None

    def log_changed_at(self):
        """When Log.txt was last written, by time.monotonic(), or None without one. The file's
        time comes from the kernel's coarse clock, which is never ahead of the write."""
        try:
            written = (self.directory / "Log.txt").stat().st_mtime
        except OSError:
            return None
        return written - time.time() + time.monotonic()

    def stderr_changed_at(self):
        """When the game last wrote to its stderr, by time.monotonic()."""
        return (self.output / "stderr.txt").stat().st_mtime - time.time() + time.monotonic()

    # -- holds, as the game's Log.txt tells of them

    def holds(self):
        """The hold lines of Log.txt so far, as ("begins" or "ends", cause) in order."""
        return LOG["hold"].findall(self.log())

    def wait_hold_begins(self, cause, after, seconds=5):
        """Waits until Log.txt tells of a hold for `cause` begun after its first `after` hold
        lines (a count from holds()), and no later end. The game writes the line once the X
        server has taken its last frame, so the screen then shows where the hold keeps the
        letter."""

        def begun():
            lines = self.holds()[after:]
            return lines and lines[-1] == ("begins", cause) or None

        self.session.wait_until(begun, seconds, f"Log.txt of {self} telling of a hold for {cause}")

    def wait_hold_over(self, after, seconds=5):
        """Waits until Log.txt tells of a hold ended after its first `after` hold lines, with
        none begun since: the game runs again."""

        def over():
            lines = self.holds()[after:]
            return lines and lines[-1][0] == "ends" or None

        self.session.wait_until(over, seconds, f"Log.txt of {self} telling the hold is over")

    def pacing_lines(self):
        """What Log.txt says of the pacing, in order: the pacing chosen at start-up, every change
        of it, and at the end the pacing the game ended on."""
        return LOG["pacing"].findall(self.log())

    def paced_period_ms(self):
        """The frame period of the pacing Log.txt names last (at the end: the pacing the game ended
        on), or None."""
        found = LOG["pacing_period"].findall(self.log())
        return float(found[-1]) if found else None

    def own_connection_gc(self):
        """The id of the GC the game's X connection puts the picture through, as Log.txt names
        it, or None."""
        found = LOG["gc"].search(self.log())
        return int(found.group(1), 16) if found else None

    def wait_exit(self, seconds):
        """The game's exit status once it has ended, within `seconds`; fails otherwise."""
        self.may_end = True
        self.session.wait_until(lambda: not self.running(), seconds, f"{self} ended")
        return self.process.returncode

    def owns(self, window):
        """Whether `window` is this game's: by the process that made it where the window says,
        else by its title alone."""
        pid = window.pid()
        while pid is not None and pid > 1:
            if pid == self.pid:
                return True
            try:
                pid = int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                return False
        return window.pid() is None

    def wait_window(self, seconds=20):
        """The game's window once it is shown (a busy window manager maps it late)."""

        def shown():
            return next((w for w in self.session.windows(TITLE) if self.owns(w)), None)

        self.window = self.session.wait_until(shown, seconds, f"a {TITLE} window of {self}")
        self.drawing_area()
        return self.window

    def drawing_area(self):
        """The drawing area's top left corner on the screen. Under Wine the window's sunken edge
        lies inside the X window, evenly around the drawing area."""
        position = self.window.position()
        if position is None:
            return self._last_area
        x, y = position
        if self.wine:
            width, height = self.window.size() or (AREA_WIDTH, AREA_HEIGHT)
            x += max(0, (width - AREA_WIDTH) // 2)
            y += max(0, (height - AREA_HEIGHT) // 2)
        self._last_area = (x, y)
        return self._last_area

    def picture(self, left=0, top=0, width=AREA_WIDTH, height=AREA_HEIGHT):
        """The drawing area's pixels now (or of a part of it), as the screen shows them."""
        x, y = self.drawing_area()
        return self.session.screen(x + left, y + top, width, height)

    def shot(self, name):
        """The drawing area now, kept as `name`.png among the evidence."""
        return self.session.keep(self.picture(), name)

    def letter(self):
        """The falling letter on the screen now, or None when none is in view."""
        return letter_in(self.picture())

    def letter_box(self):
        """The falling letter's box in the drawing area now, or None."""
        letter = self.letter()
        return letter and letter.box

    def title_shown(self):
        """Whether the title shows; a second reading confirms it gone, as a whole repaint fills
        the window black before it puts the picture back."""
        return any(self.picture(0, 160, AREA_WIDTH, 32).count(WHITE) > 0 for _ in range(2))

    def game_over_shown(self):
        return self.picture(0, 200, AREA_WIDTH, 32).count(WHITE) > 0

    def active(self):
        return self.session.active_window() == self.window

    def wait_title(self):
        self.wait_window()
        self.session.wait_until(lambda: self.picture().count(WHITE) > 0, 5, f"the title screen of {self}")
        self.shot(f"{self.name}-title")

    def start_play(self):
        """Holds Enter until the title is gone, then waits until the falling letter is wholly
        in view: the top edge read off a letter cut by the window's edge would be the edge's."""
        self.session.press_until("Return", lambda: not self.title_shown(), 5, "title gone after Enter")
        letter = self.session.wait_until(lambda: self.letter_below(1), 5, "letter wholly in view")
        self.shot("play-start")
        return letter

    def letter_below(self, y):
        """The letter, when a fresh reading finds its top edge at `y` or below."""
        letter = self.letter()
        return letter if letter is not None and letter.top >= y else None

    def letter_moved_from(self, top):
        """A fresh reading (a Letter or "gone"), when the letter is no longer at top edge `top`."""
        letter = self.letter()
        if letter is None:
            return "gone"
        return letter if letter.top != top else None

    def frames_on(self, reading, frames, same_letter=None, what="frames", seconds=5):
        """Waits from `reading`, a Letter of the falling letter, until the screen has shown it
        move `frames` times, each move a frame the game presented. Returns the last reading, or
        None once the letter left its place: it went, or a reading is not the same letter (by
        `same_letter(reading)`; by default a new letter starts above the top edge, higher than
        any letter wholly in view). Every picture read on the way is kept in self.seen, for
        the evidence of a failure."""
        session = self.session
        for _ in range(frames):
            top = reading.top

            def moved():
                picture = self.picture()
                now = letter_in(picture)
                if now is None:
                    # A whole repaint fills the window black before it puts the picture back: a
                    # reading may fall between. The letter is gone once a second reading agrees.
                    picture = self.picture()
                    now = letter_in(picture)
                if now is None or now.top < top or (same_letter is not None and not same_letter(now)):
                    if now is None and picture.crop(0, 200, AREA_WIDTH, 32).count(WHITE):
                        self.keep_seen()
                        session.fail(f"the letter passed the bottom during the {what}")
                    self.seen.append(picture)
                    return "left"
                if now.top == top:
                    return None
                self.seen.append(picture)
                return now

            seen = session.wait_until(moved, seconds, what)
            if seen == "left":
                return None
            reading = seen
        return reading

    def keep_seen(self):
        for i, picture in enumerate(self.seen):
            self.session.keep(picture, f"{self.name}-seen-{i}")

    def press_letter(self, key, same_letter=None, keep_down=False, seconds=5):
        """Presses letter key `key` (a key name, or an X key code) once, with the falling
        letter wholly in view, and holds it until the screen shows what the game made of it:
        True once the letter left its place (a hit), False once it has fallen FRAMES_TO_READ
        frames on with the key down, which the game has then read. Lets the key go unless
        `keep_down`. A key pressed again right after its release waits until the game has
        read the release: down, up and down again within one frame would be no press."""
        session = self.session
        before = self.picture()
        self.seen = [before]
        letter = letter_in(before)
        if letter is None or letter.top < 1:
            session.fail(f"the letter was not wholly in view to press {key} (last seen: {letter})")
        if session.last_released == key:
            letter = self.frames_on(letter, FRAMES_TO_READ, same_letter, f"frames after {key} went up", seconds)
            if letter is None:
                self.keep_seen()
                session.fail(f"the letter left its place before {key} was pressed again")
            self.seen = self.seen[-1:]
        session.key_down(key)
        try:
            picture = self.picture()
            self.seen.append(picture)
            down = letter_in(picture)
            if down is None:
                # As in frames_on: a whole repaint may have been half done.
                picture = self.picture()
                self.seen.append(picture)
                down = letter_in(picture)
            if down is None or (same_letter is not None and not same_letter(down)):
                return True
            return self.frames_on(down, FRAMES_TO_READ, same_letter, f"frames with {key} down", seconds) is None
        finally:
            if not keep_down:
                session.key_up(key)

    def type_letter(self, key, same_letter=None, seconds=5):
        """Types `key`, the falling letter's own key: pressed once, and the letter must go. A
        game that lost the press fails the test at once, with the pictures read just before the
        press and while the key was down, and the game's Log.txt, kept."""
        if not self.press_letter(key, same_letter, seconds=seconds):
            self.keep_seen()
            self.session.fail(f"the game did not take the press of {key}: the letter fell on for {FRAMES_TO_READ} "
                              f"frames with the key down (pictures kept as {self.name}-seen-*.png)")

    def type_until_hit(self):
        """Presses the letter keys in turn, each once, until one hits the falling letter, reading
        each press's outcome from the screen; returns the key that hit. A lost press of the
        right key leaves no key to hit with, and fails."""
        self.session.wait_until(lambda: self.letter_below(1), 5, "letter wholly in view")
        for key in "abcdefghijklmnopqrstuvwxyz":
            if self.press_letter(key):
                return key
        self.session.fail("no letter key hit the falling letter")

    def click_close_box(self):
        """Clicks the close button, which openbox puts at the right end of the title bar. The
        window manager may set the frame's extents a moment after the window is up."""
        session = self.session
        _, right, top, _ = session.wait_until(self.window.frame_extents, 5, "a frame around the window")
        x, y = self.window.position()
        width, _ = self.window.size()
        session.click(x + width + right - 11, y - top // 2)

    def wait_exit_after_pause(self, paused_from, what):
        """Waits for the game's end after its pause, which began at `paused_from` (by
        time.monotonic(), no later than the pause began), and checks it as check_pause does."""
        self.wait_exit(PAUSE_SECONDS + SHUTDOWN_SECONDS + 5)
        self.check_pause(paused_from, what)

    def check_pause(self, paused_from, what):
        """Checks that the game, now ended, ended with 0 after its pause, which began at
        `paused_from` (by time.monotonic(), no later than the pause began): it took the game's
        PAUSE_SECONDS, and no more than the shutdown after it may take."""
        session = self.session
        session.check(not self.running(), f"{self} still runs")
        status = self.process.returncode
        session.note(f"{self} ended {self.seen_ended_by - paused_from:.2f} s after {what}")
        session.check(self.seen_ended_by - paused_from >= PAUSE_SECONDS,
                      f"{self} ended {self.seen_ended_by - paused_from:.2f} s after {what}, before its "
                      f"{PAUSE_SECONDS:.0f} s pause was over")
        session.check(self.seen_running_at - paused_from <= PAUSE_SECONDS + SHUTDOWN_SECONDS,
                      f"{self} still ran {self.seen_running_at - paused_from:.2f} s after {what}: more than its "
                      f"{PAUSE_SECONDS:.0f} s pause and {SHUTDOWN_SECONDS} s to shut down")
        session.check(status == 0, f"{self}: exit status {status} after {what}")

    def expect_closed_then_exit(self, closed_at, how):
        """After a close made at `closed_at` (time.monotonic()) by `how`: the window goes at
        once, that is before the game's pause, and the game ends with 0 when the pause is over.
        Returns when the window was last seen. Once its window is closed, the game finishes its
        Log.txt and pauses, so the log's last change is the pause's start; without a log, the
        window's going is. A game that ends with its window still there fails the wait at once."""
        session = self.session
        session.wait_until(lambda: not self.window.viewable(), 10, f"window gone after {how}")
        shown_at, gone_by = session.came_between
        shown_at = closed_at if shown_at is None else shown_at
        session.note(f"window gone {gone_by - closed_at:.2f} s after {how}")
        self.may_end = True
        # A game without a log ends first.
        session.wait_until(lambda: self.log_finished() or not self.running(), PAUSE_SECONDS + SHUTDOWN_SECONDS + 5,
                           f"Log.txt of {self} finished after {how}")
        logged_at = self.log_changed_at() if self.log_finished() else None
        if logged_at is None:
            # The X server may take the game's destroy request a poll of the harness after the
            # pause began; no figure of the game's says how long.
            self.wait_exit_after_pause(shown_at - POLL_SECONDS, f"the window went ({how})")
            return shown_at
        session.check(shown_at <= logged_at + TEARDOWN_SECONDS,
                      f"the window was still there {shown_at - logged_at:.2f} s into the pause after {how}")
        self.wait_exit_after_pause(logged_at, f"its Log.txt was finished ({how})")
        return shown_at

    def log_finished(self):
        """Whether Log.txt holds the frame statistics, its last lines."""
        log = self.log()
        return LOG["pacing_by_any"].search(log) is not None and LOG["frames_presented"].search(log) is not None


class OtherWindow(Window):
    """A plain window of the test's own, light grey where the game has only black, white and
    green."""

    def close(self):
        self.xwindow.destroy()
        self.session.display.sync()


class Drag:
    """A drag of a game's window by its title bar, begun by Session.drag_title_bar."""

    def __init__(self, session, game, start_at, grab):
        self.session = session
        self.game = game
        self.start_at = start_at
        self.grab = grab
        self.pointer = grab
        self.steps = 0

    def on(self):
        """Moves the pointer on, to and fro well away from the screen's edges; true, so that it
        can stand in a wait's condition."""
        self.steps += 1
        step = self.steps % 10
        self.pointer = (self.grab[0] + 20 + step * 4, self.grab[1] + 10 + step * 2)
        self.session.move_pointer(*self.pointer)
        return True

    def at_pointer(self):
        at = (self.start_at[0] + self.pointer[0] - self.grab[0], self.start_at[1] + self.pointer[1] - self.grab[1])
        return self.game.drawing_area() == at

    def drop(self):
        """Lets go once the window is where the pointer took it."""
        self.session.wait_until(self.at_pointer, 5, "window where the pointer took it")
        self.session.button_up()


class Session:
    """One test's X server, window manager, games and evidence."""

    def __init__(self, name, command, evidence):
        self.name = name
        self.command = command
        self.evidence = evidence
        self.display = None
        self.games = []
        self.started = []  # X server, window manager: stopped last, in reverse
        self.env = {key: value for key, value in os.environ.items() if key != "WAYLAND_DISPLAY"}
        self.wine_ready = False
        self.last_released = None
        self.came_between = (None, None)  # of the last wait_until: see there
        self.runtime_dirs = []
        (evidence / "shots").mkdir(parents=True)

    # -- reporting

    def note(self, text):
        print(f"-- {text}", flush=True)

    def fail(self, what):
        raise Failure(what)

    def check(self, condition, what):
        if not condition:
            self.fail(what)

    def keep(self, picture, name):
        picture.save_png(self.evidence / "shots" / f"{name}.png")
        return picture

    # -- waiting

    def ended_early(self):
        """The first game that ended while the test still needs it, or None."""
        # Every game is looked at, so that each one's end is bracketed closely.
        ended = [game for game in self.games if not game.running()]
        return next((game for game in ended if not game.may_end), None)

    def wait_until(self, condition, seconds, what):
        """Polls `condition` until it returns something true, which it returns; fails after
        `seconds`, or at once when a game ends that is to run on."""
        deadline = time.monotonic() + seconds
        tried_at = None
        while True:
            trying_at = time.monotonic()
            seen = condition()
            if seen:
                # What held did so after the last try that found it not yet (unknown when the
                # first try found it), and by this one.
                self.came_between = (tried_at, time.monotonic())
                return seen
            tried_at = trying_at
            game = self.ended_early()
            if game is not None:
                self.fail(f"{game} ended with status {game.process.returncode} while waiting for {what}"
                          f" (last seen: {seen!r}); its stderr: {game.stderr().strip()!r}")
            if time.monotonic() >= deadline:
                self.fail(f"{what}: not within {seconds} s (last seen: {seen!r})")
            time.sleep(POLL_SECONDS)

    def came_after(self, what):
        """When the last wait_until's condition was last found not to hold: it came true later.
        Fails when it held at the first look, as then nothing says since when."""
        since, _ = self.came_between
        self.check(since is not None, f"{what} already at the first look")
        return since

    def wait_seconds(self, seconds, what, since=None):
        """Lets `seconds` pass from `since` (default now): a span the test watches the game
        over. Fails at once if a game ends meanwhile."""
        start = time.monotonic() if since is None else since
        self.wait_until(lambda: time.monotonic() - start >= seconds, seconds + 1, what)

    def runtime_dir(self):
        """A new private directory for XDG_RUNTIME_DIR, as a login session has one. It lies in
        the system's temporary directory, not among the evidence: libwayland takes no socket path
        over 107 bytes, which one below a deep checkout can pass."""
        path = Path(tempfile.mkdtemp(prefix="porukami-runtime-"))
        self.runtime_dirs.append(path)
        return path

    # -- the X server

    def start_x(self, window_manager=True, xvfb_options=()):
        """Starts Xvfb on a display number it picks itself, with `xvfb_options` added, then
        openbox unless told not to."""
        self.require_tools(["Xvfb", "openbox"] if window_manager else ["Xvfb"])
        # PORUKAMI_X_DISPLAYS ("200-219") keeps a run to the display numbers it was given on a
        # shared machine; a number in use makes that Xvfb exit, and the next is tried.
        given = os.environ.get("PORUKAMI_X_DISPLAYS")
        first, last = map(int, given.split("-")) if given else (None, None)
        numbers = [f":{n}" for n in range(first, last + 1)] if given else [None]
        for display in numbers:
            number = self._start_xvfb(display, xvfb_options)
            if number:
                break
        else:
            self.fail("Xvfb did not start (see xvfb.log)")
        self.env["DISPLAY"] = f":{number}"
        self.display = Display(self.env["DISPLAY"])
        self.root = self.display.screen().root
        if not self.display.has_extension("XTEST"):
            self.fail("the X server lacks XTEST")
        if window_manager:
            self.start_window_manager()
        self.note(f"X server on {self.env['DISPLAY']}")

    def _start_xvfb(self, display, xvfb_options):
        """Starts Xvfb on `display`, or on one it picks itself for None; its number once it takes
        clients, or None once it has exited."""
        read_end, write_end = os.pipe()
        with open(self.evidence / "xvfb.log", "ab") as log:
            xvfb = subprocess.Popen(["Xvfb", *([display] if display else []), "-displayfd", str(write_end), "-screen",
                                     "0", "1024x768x24", "-nolisten", "tcp", *xvfb_options], pass_fds=(write_end,),
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, preexec_fn=set_parent_death_signal)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.endswith(b"\n"):
            xvfb.kill()
            xvfb.wait()
            return None
        self.started.append(xvfb)
        return number.decode().strip()

    def start_window_manager(self):
        with open(self.evidence / "openbox.log", "wb") as log:
            self.started.append(subprocess.Popen(["openbox"], env=self.env, stdout=log, stderr=log,
                                                 preexec_fn=set_parent_death_signal))
        self.wait_until(lambda: self.root_property("_NET_SUPPORTING_WM_CHECK"), 10, "openbox up")
        # openbox names itself before it takes map requests, and drops one that comes too early:
        # the window then stays unmapped for good. Once it has managed a window, it takes them
        # all; a probe window it dropped is tried again, after twice as long each time, so that
        # a slow openbox gets its time.
        deadline = time.monotonic() + 30
        patience = 0.05
        while True:
            probe = self.other_window(0, 0, 50, 50, "porukami-wm-probe")
            tried = time.monotonic()
            while time.monotonic() - tried < patience and not self.root_property("_NET_CLIENT_LIST"):
                time.sleep(POLL_SECONDS)
            managed = bool(self.root_property("_NET_CLIENT_LIST"))
            probe.close()
            if managed:
                break
            if time.monotonic() >= deadline:
                self.fail("openbox managing windows: not within 30 s")
            patience = min(2 * patience, 2)
        self.wait_until(lambda: not self.root_property("_NET_CLIENT_LIST"), 10, "openbox done with its probe window")

    def fonts_only(self, directory):
        """The environment in which fontconfig offers the game only the fonts in `directory`
        (with the system's rules), so that a test measures one known face and not whichever
        fonts the machine has."""
        config = self.evidence / "fonts.conf"
        config.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                          f"<fontconfig><dir>{directory}</dir><cachedir>{self.evidence / 'font-cache'}</cachedir>"
                          '<include ignore_missing="yes">/etc/fonts/conf.d</include></fontconfig>\n')
        return {"FONTCONFIG_FILE": str(config)}

    def require_tools(self, tools):
        missing = [tool for tool in tools if shutil.which(tool) is None]
        if missing:
            # A developer machine without them skips; CI must have them.
            print(f"missing {' '.join(missing)} (install xvfb openbox)", file=sys.stderr)
            raise SystemExit(1 if os.environ.get("CI") == "true" else SKIP)

    def atom(self, name):
        return self.display.intern_atom(name)

    def atom_name(self, atom):
        return self.display.get_atom_name(atom)

    def root_property(self, name):
        value = self.root.get_full_property(self.atom(name), X.AnyPropertyType)
        return list(value.value) if value is not None else None

    def screen(self, x, y, width, height):
        """Pixels of an area of the screen; parts of it off the screen read as black."""
        screen = self.display.screen()
        left, top = max(0, x), max(0, y)
        right, bottom = min(screen.width_in_pixels, x + width), min(screen.height_in_pixels, y + height)
        pixels = numpy.zeros((height, width), dtype=numpy.uint32)
        before = time.monotonic()
        if right > left and bottom > top and screen.root_depth == 16:
            # 5, 6 and 5 bits of red, green and blue, widened back to 0..255.
            image = self.root.get_image(left, top, right - left, bottom - top, X.ZPixmap, 0xFFFFFFFF)
            rows = numpy.frombuffer(image.data, dtype="<u2").reshape(bottom - top, -1)[:, : right - left]
            rows = rows.astype(numpy.uint32)
            red, green, blue = (rows >> 11) * 255 // 31, ((rows >> 5) & 63) * 255 // 63, (rows & 31) * 255 // 31
            pixels[top - y : bottom - y, left - x : right - x] = (red << 16) | (green << 8) | blue
        elif right > left and bottom > top:
            # 32 bits a pixel, 0xXXRRGGBB in the server's (little-endian) order.
            image = self.root.get_image(left, top, right - left, bottom - top, X.ZPixmap, 0xFFFFFFFF)
            rows = numpy.frombuffer(image.data, dtype="<u4").reshape(bottom - top, -1)
            pixels[top - y : bottom - y, left - x : right - x] = rows[:, : right - left] & 0xFFFFFF
        return Picture(pixels, (before + time.monotonic()) / 2)

    def windows(self, name):
        """The viewable windows called `name`, anywhere in the window tree."""
        found, pending = [], [self.root]
        while pending:
            try:
                children = pending.pop().query_tree().children
            except xerror.BadWindow:
                continue
            for child in children:
                pending.append(child)
                window = Window(self, child)
                if window.viewable() and window.name() == name:
                    found.append(window)
        return found

    # -- games

    def start_game(self, name, command=None, env=None, directory=None, may_end=False):
        """Runs the game (`command`, default the test's game command) with `env` added to the
        environment, in `directory` (default: `name` in the evidence), its stdout and stderr in
        `name`. One that `may_end` (a copy to be refused) ends without failing the test."""
        command = command or self.command
        if Path(command[0]).name == "wine":
            self.use_wine_prefix()
        game = Game(self, name, command, directory or self.evidence / name, {**self.env, **(env or {})}, may_end)
        self.games.append(game)
        return game

    def start_to_title(self, name, **options):
        """A game (started as start_game does) once its title screen shows."""
        game = self.start_game(name, **options)
        game.wait_title()
        return game

    def use_wine_prefix(self):
        """Windows games run in the Wine prefix PORUKAMI_WINEPREFIX names (made once for a whole
        run: wineboot takes seconds), else in one made for this test. The test's Wine server is
        started before the first game, so that the game's timings are its own."""
        if self.wine_ready:
            return
        self.require_tools(["wine"])
        prefix = os.environ.get("PORUKAMI_WINEPREFIX") or str(self.evidence / "wineprefix")
        self.env.update(WINEDEBUG="-all", WINEPREFIX=prefix)
        with open(self.evidence / "wineboot.log", "ab") as log:
            if not Path(prefix, "system.reg").exists():
                boot = subprocess.run(["wineboot", "-i"], env={**self.env, "WINEDLLOVERRIDES": "mscoree=;mshtml="},
                                      stdout=log, stderr=log)
                self.check(boot.returncode == 0, "cannot make a Wine prefix (see wineboot.log)")
            started = subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdout=log, stderr=log)
            self.check(started.returncode == 0, "Wine does not start (see wineboot.log)")
        self.wine_ready = True

    def kill_client(self, resource):
        """Has the X server close the connection that made `resource`, as XKillClient does."""
        self.display.create_resource_object("window", resource).kill_client()
        self.display.sync()

    def xrandr(self, *arguments):
        """Runs xrandr on the test's X server with `arguments`; fails unless it succeeds. Its
        output goes to xrandr.log among the evidence."""
        self.require_tools(["xrandr"])
        with open(self.evidence / "xrandr.log", "ab") as log:
            done = subprocess.run(["xrandr", *arguments], env=self.env, stdout=log, stderr=log)
        self.check(done.returncode == 0, f"xrandr {' '.join(arguments)} failed (see xrandr.log)")
        self.display.sync()

    def free_gc(self, gc):
        """Frees GC `gc`, whichever client made it, as any client may."""
        self.display.create_resource_object("gc", gc).free()
        self.display.sync()

    # -- keyboard and pointer

    def keycode(self, key):
        if isinstance(key, int):
            return key
        keysym = XK.string_to_keysym(key)
        code = self.display.keysym_to_keycode(keysym) if keysym else 0
        if not code:
            self.fail(f"no key {key!r} on the keyboard")
        return code

    def key_down(self, key):
        xtest.fake_input(self.display, X.KeyPress, self.keycode(key))
        self.display.sync()

    def key_up(self, key):
        xtest.fake_input(self.display, X.KeyRelease, self.keycode(key))
        self.display.sync()
        self.last_released = key

    def press_keys(self, *keys):
        """Presses `keys` down in order and lets them go in reverse, as a chord like Alt+F4."""
        for key in keys:
            self.key_down(key)
        for key in reversed(keys):
            self.key_up(key)

    def press_until(self, key, condition, seconds, what):
        """Holds `key` down until `condition` holds, then lets it go."""
        self.key_down(key)
        try:
            return self.wait_until(condition, seconds, what)
        finally:
            self.key_up(key)

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) and waits until the server has it there."""
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)

        def there():
            pointer = self.root.query_pointer()
            return (pointer.root_x, pointer.root_y) == (x, y)

        self.wait_until(there, 5, f"pointer at ({x}, {y})")

    def drag_title_bar(self, game):
        """Presses the pointer on `game`'s title bar and moves it until the window follows. The
        Drag returned moves it on (`on`), tells whether the window is where the pointer took it
        (`at_pointer`) and drops it there (`drop`)."""
        start_at = game.drawing_area()
        _, _, frame_top, _ = self.wait_until(game.window.frame_extents, 5, "a frame around the window")
        drag = Drag(self, game, start_at, (start_at[0] + AREA_WIDTH // 2, start_at[1] - frame_top // 2))
        self.move_pointer(*drag.pointer)
        self.button_down()
        # Openbox starts a move once the pointer has gone a few pixels with the button down.
        self.wait_until(lambda: drag.on() and game.drawing_area() != start_at, 5, "window moving with the pointer")
        return drag

    def button_down(self, button=1):
        xtest.fake_input(self.display, X.ButtonPress, button)
        self.display.sync()

    def button_up(self, button=1):
        xtest.fake_input(self.display, X.ButtonRelease, button)
        self.display.sync()

    def click(self, x, y, button=1):
        self.move_pointer(x, y)
        self.button_down(button)
        self.button_up(button)

    # -- the window manager

    def active_window(self):
        active = self.root_property("_NET_ACTIVE_WINDOW")
        return Window(self, self.display.create_resource_object("window", active[0])) if active and active[0] else None

    def ask_window_manager(self, window, message, data):
        event = xevent.ClientMessage(window=window.xwindow, client_type=self.atom(message),
                                     data=(32, (data + [0] * 5)[:5]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.display.sync()

    def activate(self, window):
        """Asks the window manager to make `window` the active one (as a pager would), and
        waits until it is."""
        self.ask_window_manager(window, "_NET_ACTIVE_WINDOW", [2, X.CurrentTime])
        self.wait_until(lambda: self.active_window() == window, 10, f"{window} active")

    def minimize(self, window):
        self.ask_window_manager(window, "WM_CHANGE_STATE", [Xutil.IconicState])
        self.wait_until(lambda: not window.viewable(), 10, f"{window} minimized")

    def other_window(self, x, y, width, height, name="other"):
        """Maps a window of the test's own at (x, y), where the window manager is to put it."""
        screen = self.display.screen()
        xwindow = self.root.create_window(x, y, width, height, 0, screen.root_depth, X.InputOutput,
                                          X.CopyFromParent, background_pixel=0xC0C0C0)
        xwindow.set_wm_name(name)
        xwindow.set_wm_class(name, "porukami-test")
        xwindow.set_wm_hints(flags=Xutil.InputHint, input=1)
        xwindow.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=x, y=y, width=width, height=height)
        xwindow.map()
        self.display.sync()
        return OtherWindow(self, xwindow)

    # -- the end

    def close(self, failed):
        if failed and self.display is not None:
            try:
                self.keep(self.screen(0, 0, self.display.screen().width_in_pixels,
                                      self.display.screen().height_in_pixels), "screen-at-failure")
            except (xerror.XError, xerror.ConnectionClosedError, OSError):
                pass
        for process in [game.process for game in self.games] + self.started[::-1]:
            if process.poll() is None:
                process.terminate()
        for process in [game.process for game in self.games] + self.started[::-1]:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for path in self.runtime_dirs:
            shutil.rmtree(path, ignore_errors=True)
        if self.wine_ready:
            # The Wine server and its helpers of this test's games.
            subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        if failed:
            print(f"kept for a look: {self.evidence} (screenshots in shots/; each game's Log.txt, "
                  "stdout.txt and stderr.txt in its directory)", file=sys.stderr)
        else:
            shutil.rmtree(self.evidence)
            try:
                self.evidence.parent.rmdir()
            except OSError:
                pass  # another run's evidence is kept there


def run(test, make_session=None, paths=()):
    """Runs `test(session)` as the test named after the calling file, and exits with its
    outcome. The session is a Session, or what `make_session` makes; `paths` names the further
    paths the command line must give it, as (option, help) pairs, passed on in their order."""
    name = Path(sys.argv[0]).stem.removesuffix("_test")
    parser = argparse.ArgumentParser(description=test.__doc__)
    parser.add_argument("--evidence", type=Path, default=Path("test-evidence") / name,
                        help="where a failing run keeps its screenshots and logs, in a directory "
                             "named after the moment it started")
    for option, help_text in paths:
        parser.add_argument(option, type=Path, required=True, help=help_text)
    parser.add_argument("command", nargs=argparse.REMAINDER, help="the command that starts the game")
    arguments = parser.parse_args()
    if not arguments.command:
        parser.error("the command that starts the game is missing")
    # The games run in directories of their own.
    command = [str(Path(word).resolve()) if os.sep in word and Path(word).exists() else word
               for word in arguments.command]

    def stopped(*_):
        raise Failure("stopped from outside")

    signal.signal(signal.SIGTERM, stopped)
    # Each run its own directory: a later run leaves an earlier failure's evidence alone.
    run_name = time.strftime("%Y%m%d-%H%M%S") + f"-{os.getpid()}"
    given = [str(getattr(arguments, option.lstrip("-").replace("-", "_")).resolve()) for option, _ in paths]
    session = (make_session or Session)(name, command, arguments.evidence.resolve() / run_name, *given)
    failed = True
    try:
        test(session)
        failed = False
        session.note("pass")
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
    except SystemExit:
        failed = False  # a skip, or a refusal to run: nothing to keep
        raise
    except Exception:
        traceback.print_exc()
    finally:
        session.close(failed)
    sys.exit(1 if failed else 0)

"""Real-window tests under a headless Wayland compositor: sway with a seat, its Xwayland, and a
virtual keyboard that stays for the whole test. The game's window and the focus are read from
sway's tree (swaymsg -t get_tree), its pixels from the screen through grim, its Log.txt as in
tests/realwindow, whose games, waits, evidence and checks this harness shares: only what the
compositor does differently is here. Every wait is a condition with a deadline; an input is
sent once; a failing test keeps its screenshots, each game's Log.txt, stdout and stderr, and the
compositor's log, and prints where they are.

A test file is a function of a Session, run by run():
    /usr/bin/python3 some_test.py --keyboard VIRTUAL_KEYBOARD [--evidence DIR] GAME_COMMAND...
VIRTUAL_KEYBOARD is the program built from virtual_keyboard.cpp.
"""

import importlib.util
import json
import os
import pwd
import re
import select
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.append(str(Path(__file__).resolve().parent.parent / "realwindow"))
_realwindow_path = Path(__file__).resolve().parent.parent / "realwindow" / "harness.py"
_spec = importlib.util.spec_from_file_location("realwindow_harness", _realwindow_path)
realwindow = importlib.util.module_from_spec(_spec)
sys.modules[_spec.name] = realwindow
_spec.loader.exec_module(realwindow)

import numpy  # noqa: E402  (the shared harness has made sure it is there)

from realwindow_harness import (AREA_HEIGHT, AREA_WIDTH, BLACK, GREEN, LOG, PAUSE_SECONDS, SKIP,  # noqa: E402,F401
                                TITLE, WHITE, Failure, Picture, letter_in, set_parent_death_signal)

OUTPUT = "HEADLESS-1"
OUTPUT_WIDTH, OUTPUT_HEIGHT = 1024, 768
# The compositor refuses to run as root; it runs as this user, the games as the test's own.
COMPOSITOR_USER = "nobody"
# A config without key bindings: every key the test sends goes to the focused window.
CONFIG = """xwayland force
output {output} mode {width}x{height}@{refresh}Hz
focus_on_window_activation focus
"""
# Debian's Xwayland refuses every client when wlroots starts it without -auth.
XWAYLAND_WRAPPER = '#!/bin/sh\nexec /usr/bin/Xwayland "$@" -ac\n'
# Key names as X calls them, where Linux's input codes call them otherwise.
KEY_CODE_NAMES = {"Return": "ENTER", "Escape": "ESC", "Alt_L": "LEFTALT", "Shift_L": "LEFTSHIFT",
                  "Control_L": "LEFTCTRL", "F4": "F4"}
INPUT_CODES = "/usr/include/linux/input-event-codes.h"
# The time a game with its time fixed starts at, so the letters it draws.
SEED = 1234567


class Window:
    """A window of sway's tree, by its container id: each question reads the tree afresh."""

    def __init__(self, session, con_id):
        self.session = session
        self.id = con_id

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __repr__(self):
        return f"window con_id {self.id}"

    def node(self):
        return next((node for node in self.session.views() if node["id"] == self.id), None)

    def exists(self):
        return self.node() is not None

    def viewable(self):
        node = self.node()
        return node is not None and node.get("visible", False)

    def size(self):
        node = self.node()
        return None if node is None else (node["window_rect"]["width"], node["window_rect"]["height"])

    def position(self):
        """Where the window's content begins on the output, or None once it is gone."""
        node = self.node()
        if node is None:
            return None
        return (node["rect"]["x"] + node["window_rect"]["x"], node["rect"]["y"] + node["window_rect"]["y"])

    def name(self):
        node = self.node()
        return None if node is None else node.get("name")

    def pid(self):
        node = self.node()
        return None if node is None else node.get("pid")

    def floating(self):
        node = self.node()
        return node is not None and node["type"] == "floating_con"

    def focused(self):
        node = self.node()
        return node is not None and node["focused"]

    def shell(self):
        """"xdg_shell" for a Wayland client's window, "xwayland" for an X client's."""
        node = self.node()
        return None if node is None else node.get("shell")


class Game(realwindow.Game):
    """One run of the game, its window found in sway's tree. With its time fixed (`seeded`, the
    letters it will draw), a letter is typed by its key at once: the screen, read through a
    process each time, is too slow to try the keys in turn before the letter has fallen."""

    def __init__(self, session, name, command, directory, env, may_end, seeded):
        super().__init__(session, name, command, directory, env, may_end)
        self.seeded = seeded

    def type_until_hit(self):
        if self.seeded is None:
            return super().type_until_hit()
        self.session.wait_until(lambda: self.letter_below(1), 5, "letter wholly in view")
        key = self.seeded.keys[0]
        self.type_letter(key, lambda reading: self.seeded.is_letter(0, reading))
        return key

    def wait_window(self, seconds=20):
        def shown():
            return next((w for w in self.session.windows(TITLE) if self.owns(w) and w.viewable()), None)

        self.window = self.session.wait_until(shown, seconds, f"a {TITLE} window of {self}")
        self.drawing_area()
        return self.window

    def drawing_area(self):
        position = self.window.position()
        if position is not None:
            self._last_area = position
        return self._last_area

    def active(self):
        return self.window.focused()


class Session(realwindow.Session):
    """One test's compositor, keyboard, games and evidence."""

    def __init__(self, name, command, evidence, keyboard_program):
        super().__init__(name, command, evidence)
        self.keyboard_program = keyboard_program
        self.keyboard = None
        self.sway_env = None
        self.env.pop("DISPLAY", None)
        self.key_codes = {}

    # -- the compositor

    def start_compositor(self, refresh=60):
        """Starts sway on a headless output of `refresh` Hz, with Xwayland, and the keyboard."""
        self.require_tools(["sway", "swaymsg", "Xwayland", "grim", "xkbcli", "setpriv"])
        user = pwd.getpwnam(COMPOSITOR_USER)
        runtime = self.runtime_dir()
        os.chown(runtime, user.pw_uid, user.pw_gid)
        config = runtime / "config"
        config.write_text(CONFIG.format(output=OUTPUT, width=OUTPUT_WIDTH, height=OUTPUT_HEIGHT, refresh=refresh))
        wrapper = runtime / "xwayland"
        wrapper.write_text(XWAYLAND_WRAPPER)
        wrapper.chmod(0o755)
        self.sway_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(runtime),
                         "XDG_RUNTIME_DIR": str(runtime), "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                         "WLR_RENDERER": "pixman", "WLR_HEADLESS_OUTPUTS": "1", "WLR_XWAYLAND": str(wrapper)}
        with open(self.evidence / "sway.log", "wb") as log:
            self.started.append(subprocess.Popen(
                ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", "--pdeathsig=TERM",
                 "sway", "-c", str(config)], env=self.sway_env, stdin=subprocess.DEVNULL, stdout=log, stderr=log))
        sway = self.started[-1]

        def sockets():
            if sway.poll() is not None:
                self.fail(f"sway ended with status {sway.returncode} (see sway.log)")
            ipc = list(runtime.glob("sway-ipc.*.sock"))
            wayland = [path for path in runtime.glob("wayland-*") if path.is_socket()]
            return ipc and wayland and (ipc[0], wayland[0].name)

        ipc, wayland_display = self.wait_until(sockets, 10, "sway's sockets")
        self.sway_env["SWAYSOCK"] = str(ipc)
        self.env.update(XDG_RUNTIME_DIR=str(runtime), WAYLAND_DISPLAY=wayland_display)
        self.wait_until(lambda: self.swaymsg("-t", "get_version", check=False) is not None, 10, "sway answering")
        # Xwayland's display is in the environment sway gives what it starts.
        told = runtime / "display"
        self.swaymsg("exec", f'echo "$DISPLAY" > {told}')
        self.env["DISPLAY"] = self.wait_until(lambda: read_line(told), 10, "sway telling Xwayland's display")
        self.start_keyboard(runtime)
        self.note(f"sway on {wayland_display}, Xwayland on {self.env['DISPLAY']}, output at {refresh} Hz")

    def swaymsg(self, *arguments, check=True):
        """sway's answer to swaymsg `arguments`, parsed; None when it fails and not `check`."""
        done = subprocess.run(["swaymsg", "-r", *arguments], env=self.sway_env, capture_output=True, timeout=10)
        answer = json.loads(done.stdout) if done.returncode == 0 and done.stdout.strip() else None
        refused = isinstance(answer, list) and not all(part.get("success") for part in answer)
        if check and (answer is None or refused):
            self.fail(f"swaymsg {' '.join(arguments)}: {done.stderr.decode(errors='replace').strip()} {answer}")
        return answer

    def sway(self, text):
        """Runs a sway command, as a config line would."""
        self.swaymsg(text)

    def views(self):
        """Every window of sway's tree (its nodes that show a client), tiled or floating."""
        found, pending = [], [self.swaymsg("-t", "get_tree")]
        while pending:
            node = pending.pop()
            if node.get("pid") is not None or node.get("shell") is not None:
                found.append(node)
            pending.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return found

    def windows(self, name):
        return [Window(self, node["id"]) for node in self.views() if node.get("name") == name]

    def window_of_x(self, x_window_id):
        node = next((node for node in self.views() if node.get("window") == x_window_id), None)
        return None if node is None else Window(self, node["id"])

    def focused_window(self):
        node = next((node for node in self.views() if node["focused"]), None)
        return None if node is None else Window(self, node["id"])

    def focus(self, window):
        """Gives `window` the keyboard focus, as a click on it would, and waits until it has it."""
        self.sway(f"[con_id={window.id}] focus")
        self.wait_until(window.focused, 10, f"{window} focused")

    def close_window(self, window):
        """Asks `window`'s client to close it, as the compositor's close binding does."""
        self.sway(f"[con_id={window.id}] kill")

    def set_refresh(self, refresh):
        self.sway(f"output {OUTPUT} mode {OUTPUT_WIDTH}x{OUTPUT_HEIGHT}@{refresh}Hz")

    def other_window(self, width=200, height=150, name="other"):
        """Maps an X window of the test's own on Xwayland, light grey where the game has only
        black, white and green, and returns it once sway shows it."""
        display = realwindow.Display(self.env["DISPLAY"])
        screen = display.screen()
        xwindow = screen.root.create_window(0, 0, width, height, 0, screen.root_depth, realwindow.X.InputOutput,
                                            realwindow.X.CopyFromParent, background_pixel=0xC0C0C0)
        xwindow.set_wm_name(name)
        xwindow.set_wm_hints(flags=realwindow.Xutil.InputHint, input=1)
        xwindow.map()
        display.sync()
        window = self.wait_until(lambda: self.window_of_x(xwindow.id), 10, f"sway showing {name}")
        return OtherWindow(window, display, xwindow)

    # -- the keyboard

    def start_keyboard(self, runtime):
        keymap = runtime / "keymap.xkb"
        compiled = subprocess.run(["xkbcli", "compile-keymap", "--layout", "us"], capture_output=True)
        self.check(compiled.returncode == 0 and compiled.stdout, f"xkbcli: {compiled.stderr.decode().strip()}")
        keymap.write_bytes(compiled.stdout)
        with open(self.evidence / "keyboard.log", "wb") as log:
            self.keyboard = subprocess.Popen([self.keyboard_program, str(keymap)], env=self.env, stdin=subprocess.PIPE,
                                             stdout=subprocess.PIPE, stderr=log, preexec_fn=set_parent_death_signal)
        self.started.append(self.keyboard)
        self.keyboard_answer("ready", 10)

    def keyboard_answer(self, expected, seconds):
        deadline = time.monotonic() + seconds
        line = b""
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([self.keyboard.stdout], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(self.keyboard.stdout.fileno(), 1) if ready else b""
            if not chunk:
                self.fail(f"the virtual keyboard said {line!r}, not {expected!r} within {seconds} s "
                          f"(status {self.keyboard.poll()}; see keyboard.log)")
            line += chunk
        self.check(line.decode().strip() == expected, f"the virtual keyboard said {line!r}, not {expected!r}")

    def keycode(self, key):
        """The Linux input code of `key`, an X key name ("Return", "a")."""
        if isinstance(key, int):
            return key
        if not self.key_codes:
            for name, code in re.findall(r"^#define KEY_(\w+)\s+(\d+)", Path(INPUT_CODES).read_text(), re.MULTILINE):
                self.key_codes[name] = int(code)
        code = self.key_codes.get(KEY_CODE_NAMES.get(key, key.upper()))
        if code is None:
            self.fail(f"no key {key!r} on the keyboard")
        return code

    def send_key(self, verb, key):
        self.keyboard.stdin.write(f"{verb} {self.keycode(key)}\n".encode())
        self.keyboard.stdin.flush()
        self.keyboard_answer("ok", 5)

    def key_down(self, key):
        self.send_key("down", key)

    def key_up(self, key):
        self.send_key("up", key)
        self.last_released = key

    # -- the screen

    def screen(self, x, y, width, height):
        """Pixels of an area of the output, as grim reads them; parts off it read as black."""
        left, top = max(0, x), max(0, y)
        right, bottom = min(OUTPUT_WIDTH, x + width), min(OUTPUT_HEIGHT, y + height)
        pixels = numpy.zeros((height, width), dtype=numpy.uint32)
        before = time.monotonic()
        if right > left and bottom > top:
            done = subprocess.run(["grim", "-t", "ppm", "-g", f"{left},{top} {right - left}x{bottom - top}", "-"],
                                  env=self.env, capture_output=True, timeout=10)
            if done.returncode != 0:
                self.fail(f"grim: {done.stderr.decode(errors='replace').strip()}")
            rows = ppm_pixels(done.stdout)
            self.check(rows.shape == (bottom - top, right - left), f"grim gave {rows.shape[::-1]} pixels")
            pixels[top - y : bottom - y, left - x : right - x] = rows
        return Picture(pixels, (before + time.monotonic()) / 2)

    # -- games

    def start_game(self, name, command=None, env=None, directory=None, may_end=False):
        """As the shared harness's, with the game's time fixed where PORUKAMI_TIME_SHIM names
        the library that fixes it."""
        command = command or self.command
        env = {**self.env, **(env or {})}
        seeded = None
        shim = os.environ.get("PORUKAMI_TIME_SHIM")
        if shim:
            from seeded_game import Seeded  # after this module is whole: it imports the harness

            env.update(LD_PRELOAD=shim, PORUKAMI_FIXED_TIME=str(SEED))
            seeded = Seeded(SEED)
        game = Game(self, name, command, directory or self.evidence / name, env, may_end, seeded)
        self.games.append(game)
        return game

    def require_tools(self, tools):
        missing = [tool for tool in tools if shutil.which(tool) is None]
        if missing:
            print(f"missing {' '.join(missing)} (install sway xwayland grim libxkbcommon-tools)", file=sys.stderr)
            raise SystemExit(1 if os.environ.get("CI") == "true" else SKIP)

    def close(self, failed):
        if failed and self.sway_env is not None and self.started[0].poll() is None:
            try:
                self.keep(self.screen(0, 0, OUTPUT_WIDTH, OUTPUT_HEIGHT), "screen-at-failure")
                (self.evidence / "tree.json").write_text(json.dumps(self.swaymsg("-t", "get_tree"), indent=1))
            except (Failure, OSError, subprocess.TimeoutExpired):
                pass
        if self.keyboard is not None and self.keyboard.poll() is None:
            self.keyboard.stdin.close()
        super().close(failed)


class OtherWindow(Window):
    """A plain X window of the test's own, shown by sway."""

    def __init__(self, window, display, xwindow):
        super().__init__(window.session, window.id)
        self.display = display
        self.xwindow = xwindow

    def close(self):
        self.xwindow.destroy()
        self.display.sync()
        self.display.close()


def read_line(path):
    try:
        return path.read_text().strip() or None
    except OSError:
        return None


def ppm_pixels(data):
    """The pixels of a binary PPM (grim's, 8 bits a channel) as 0xRRGGBB, rows first."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if header is None:
        raise Failure(f"grim gave no PPM image ({data[:20]!r})")
    width, height = int(header.group(1)), int(header.group(2))
    channels = numpy.frombuffer(data, dtype=numpy.uint8, count=width * height * 3,
                                offset=header.end()).reshape(height, width, 3).astype(numpy.uint32)
    return channels[:, :, 0] << 16 | channels[:, :, 1] << 8 | channels[:, :, 2]


def run(test):
    """Runs `test(session)` as the test named after the calling file, and exits with its
    outcome."""
    realwindow.run(test, Session, [("--keyboard", "the virtual keyboard program")])

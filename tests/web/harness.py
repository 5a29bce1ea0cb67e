"""Browser tests: the web build served on 127.0.0.1, chromium driven through the DevTools
protocol, keys sent with Input.dispatchKeyEvent and the canvas read exactly with getImageData.
Every wait is a condition with a deadline, each input is sent once, and the game's state is read
from the canvas or from its log (the page's console lines, kept in Module.logLines) before the
test relies on it. A failing test keeps its evidence (pictures of the canvas, each page's log and
console, chromium's output) and prints where it is; a passing one leaves nothing.

A test file is a function of a Session, run by run():
    /usr/bin/python3 some_test.py [--evidence DIR] SITE_DIR
SITE_DIR is the page's folder (build-web/site)."""

import argparse
import base64
import functools
import http.server
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from pathlib import Path

SKIP = 77
try:
    import numpy
    import websocket
except ImportError as missing:
    print(f"missing {missing.name} (install python3-websocket python3-numpy)", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") == "true" else SKIP)

# The pictures and their checks are the native tests' own (that module needs no X server to load).
_spec = importlib.util.spec_from_file_location("realwindow_harness",
                                               Path(__file__).resolve().parent.parent / "realwindow" / "harness.py")
realwindow = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(realwindow)
BLACK, GREEN, WHITE = realwindow.BLACK, realwindow.GREEN, realwindow.WHITE
Failure, Picture, letter_in, title_glyph_fault = (realwindow.Failure, realwindow.Picture, realwindow.letter_in,
                                                  realwindow.title_glyph_fault)

AREA_WIDTH, AREA_HEIGHT = 640, 480
TITLE = "DxLib"
POLL_SECONDS = 0.02
# The strip read around the letter: its width, and how far left of the letter it starts.
LETTER_STRIP, LETTER_MARGIN = 64, 16
# Frames after a key event before the game is sure to have read it: the pass that runs in the
# next animation frame reads the keys, and the frame after that shows what it made of them. On a
# busy machine the game may miss a frame now and then (its log counts them), so a press is given
# several: one lost for good is never taken, as its key stays down until the test sees the end.
FRAMES_TO_READ = 3
FRAMES_TO_TAKE = 10
PAUSE_SECONDS = 3.0
HOLD_LINE = re.compile(r"^hold (begins|ends): (.+)$", re.MULTILINE)

# The canvas packed to one byte a pixel in the page, by a function defined once so that its loop
# is compiled: a palette of its colours and an index for
# each pixel, so that the whole of it crosses the websocket in a fifth of the bytes; and the count
# of animation frames so far (see COUNT_FRAMES) as the page read it.
READ_CANVAS = """window.readCanvas = (left, top, width, height) => {
  const canvas = document.getElementById('screen');
  const words = new Uint32Array(canvas.getContext('2d').getImageData(left, top, width, height).data.buffer);
  const palette = [];
  const indices = new Uint8Array(words.length);
  let last = -1, index = 0;
  for (let p = 0; p < words.length; ++p) {
    if (words[p] !== last) {
      last = words[p];
      index = palette.indexOf(last);
      if (index < 0) index = palette.push(last) - 1;
    }
    indices[p] = index;
  }
  let text = '';
  for (let i = 0; i < indices.length; i += 8192) text += String.fromCharCode.apply(null, indices.subarray(i, i + 8192));
  // The canvas's bytes are R, G, B, A: read as little-endian words, 0xAABBGGRR.
  const rgb = palette.map(word => (word & 0xFF) << 16 | (word & 0xFF00) | (word >>> 16 & 0xFF));
  return JSON.stringify({palette: rgb, pixels: btoa(text), at: performance.now(), frame: window.frameCount || 0});
};"""

# Counts the animation frames in a callback of its own, in the same place among the frame's
# callbacks every frame as the game waits for each frame in turn: between two readings of the
# canvas, a game that draws every frame has drawn as many passes as the count went up.
COUNT_FRAMES = """window.frameCount = 0;
requestAnimationFrame(function count() { window.frameCount += 1; requestAnimationFrame(count); });"""

# A screenshot's PNG decoded by the page itself, with no colour conversion, and each of its
# pixels compared with the canvas pixel it stands for at device pixel ratio `scale`.
COMPARE_SHOT = """(async (data, scale) => {
  const blob = await (await fetch('data:image/png;base64,' + data)).blob();
  const bitmap = await createImageBitmap(blob, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
  const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
  context.drawImage(bitmap, 0, 0);
  const shot = new Uint32Array(context.getImageData(0, 0, bitmap.width, bitmap.height).data.buffer);
  const canvas = new Uint32Array(document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data.buffer);
  let differing = 0;
  for (let y = 0; y < bitmap.height; ++y) {
    for (let x = 0; x < bitmap.width; ++x) {
      if (shot[y * bitmap.width + x] !== canvas[Math.floor(y / scale) * 640 + Math.floor(x / scale)]) ++differing;
    }
  }
  return [bitmap.width, bitmap.height, differing];
})"""

# Every key event the document gets, with its frame count and time, for the evidence.
RECORD_KEYS = """window.keyEvents = [];
for (const type of ['keydown', 'keyup']) {
  document.addEventListener(type, event => window.keyEvents.push(
      [type, event.key, event.code, event.repeat, window.frameCount, performance.now()]), true);
}"""

# Keys as Input.dispatchKeyEvent sends them: the layout's character and the key's place.
KEYS = {"Enter": ("Enter", "Enter", 13, "\r"), "NumpadEnter": ("Enter", "NumpadEnter", 13, "\r"),
        "Shift": ("Shift", "ShiftLeft", 16, "")}


def letter_key(key, code=None):
    """A letter key: `key` the character it types now, `code` its place (by default the US one)."""
    return (key, code or f"Key{key.upper()}", ord(key.upper()), key)


def musl_rand(seed):
    """The numbers musl's rand() gives after srand(seed), as Emscripten's C library has it."""
    state = (seed - 1) & (2**64 - 1)
    while True:
        state = (6364136223846793005 * state + 1) & (2**64 - 1)
        yield state >> 33


def letters_of(seed):
    """The game's letters in order after srand(seed): the first before play, the rest one per hit."""
    numbers = musl_rand(seed)
    first = next(numbers) % 26
    yield chr(ord("a") + first)
    while True:
        next(numbers)  # the column of the letter falling
        yield chr(ord("a") + next(numbers) % 26)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def log_message(self, *_):
        pass


class Site:
    """The page's folder served on 127.0.0.1 at a free port, on a thread of the test's own."""

    def __init__(self, directory):
        handler = functools.partial(QuietHandler, directory=str(directory))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class DevTools:
    """One DevTools websocket: calls answered in order, events kept for whoever asks."""

    def __init__(self, url):
        self.socket = websocket.create_connection(url, timeout=30, skip_utf8_validation=True,
                                                  suppress_origin=True)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure(f"DevTools {method}: {message['error'].get('message')}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def close(self):
        self.socket.close()


class Page:
    """A tab of the game: its DevTools connection, and what its console and log said."""

    def __init__(self, session, name, target):
        self.session = session
        self.name = name
        self.target = target
        self.tools = DevTools(target["webSocketDebuggerUrl"])
        self.tools.call("Page.enable")
        self.tools.call("Runtime.enable")
        self.seen = []
        self.readings = None
        self.letter_left = None
        self.last_frame = 0
        # Until the test expects its end, a page whose game ends fails the test at once.
        self.may_end = False

    def __repr__(self):
        return f"page {self.name}"

    def evaluate(self, expression):
        result = self.tools.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise Failure(f"{self}: {expression[:60]!r} threw {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def navigate(self, url):
        self.tools.call("Page.navigate", url=url)

    def log(self):
        """The game's log lines so far, as one text (its Log.txt on the other systems)."""
        lines = self.evaluate("typeof Module === 'object' && Module.logLines ? Module.logLines : []")
        return "\n".join(lines) + ("\n" if lines else "")

    def console(self):
        """Every console line of the page so far: the log's lines, and stderr's as warnings."""
        self.tools.call("Runtime.evaluate", expression="0")  # for the events before its answer
        lines = []
        for event in self.tools.events:
            if event["method"] == "Runtime.consoleAPICalled":
                text = " ".join(str(argument.get("value", argument.get("description", ""))) for argument in
                                event["params"]["args"])
                lines.append(f"{event['params']['type']}: {text}")
        return lines

    def status(self):
        return self.evaluate("document.getElementById('status').textContent")

    def ended(self):
        return self.evaluate("typeof Module === 'object' && Module.ended === true")

    def canvas_shown(self):
        return self.evaluate("!document.getElementById('screen').hidden")

    # -- the canvas

    def picture(self, left=0, top=0, width=AREA_WIDTH, height=AREA_HEIGHT):
        """The canvas's pixels now (or of a part of it), exactly, with when the page read them
        (performance.now(), in s) and its count of animation frames then. Each reading holds up
        the page's thread for a while (a whole one about 10 ms), so the game's own frames may
        come late around it: where the letter is, a strip around it is read."""
        read = json.loads(self.evaluate(f"readCanvas({left}, {top}, {width}, {height})"))
        indices = numpy.frombuffer(base64.b64decode(read["pixels"]), dtype=numpy.uint8)
        palette = numpy.array(read["palette"], dtype=numpy.uint32)
        picture = Picture(palette[indices].reshape(height, width), read["at"] / 1000)
        picture.frame = read["frame"]
        return picture

    def shown_off_canvas(self, scale, keep_as):
        """How the page shows its canvas at device pixel ratio `scale`, against the canvas: the
        size in device pixels of the canvas's CSS box in a screenshot, and how many of those
        differ from the canvas pixel they stand for, `scale` a side. The screenshot is kept
        among the evidence as `keep_as`.png."""
        self.tools.call("Emulation.setDeviceMetricsOverride", width=800, height=700, deviceScaleFactor=scale,
                        mobile=False)
        try:
            box = self.evaluate("(r => [r.x, r.y, r.width, r.height])"
                                "(document.getElementById('screen').getBoundingClientRect())")
            clip = dict(zip(("x", "y", "width", "height"), box), scale=1)
            shot = self.tools.call("Page.captureScreenshot", format="png", clip=clip)["data"]
        finally:
            self.tools.call("Emulation.clearDeviceMetricsOverride")
        (self.session.evidence / "shots" / f"{keep_as}.png").write_bytes(base64.b64decode(shot))
        result = self.tools.call("Runtime.evaluate", awaitPromise=True, returnByValue=True,
                                 expression=f"{COMPARE_SHOT}('{shot}', {scale})")
        return result["result"]["value"]

    def shot(self, name):
        return self.session.keep(self.picture(), f"{self.name}-{name}")

    def letter(self):
        """The falling letter now, or None: looked for in the strip where it was last, and in
        the whole canvas when it is not there."""
        letter = None
        if self.letter_left is not None:
            left = max(0, self.letter_left - LETTER_MARGIN)
            strip = self.picture(left, 0, min(AREA_WIDTH - left, LETTER_STRIP), AREA_HEIGHT)
            letter = letter_in(strip)
            if letter is not None and letter.box.left > 0 and letter.box.left + letter.box.width < strip.pixels.shape[1]:
                box = letter.box._replace(left=letter.box.left + left)
                letter = letter._replace(box=box)
            else:
                letter = None
        if letter is None:
            strip = self.picture()
            letter = letter_in(strip)
        self.letter_left = None if letter is None else letter.box.left
        self.last_frame = strip.frame
        if self.readings is not None:
            self.readings.append((strip.frame, None if letter is None else letter.top))
        # The last few, for the evidence of a lost press.
        self.seen = self.seen[-7:] + [strip]
        return letter

    def letter_below(self, y):
        letter = self.letter()
        return letter if letter is not None and letter.top >= y else None

    def title_shown(self):
        return self.picture(0, 160, AREA_WIDTH, 32).count(WHITE) > 0

    def game_over_shown(self):
        return self.picture(0, 200, AREA_WIDTH, 32).count(WHITE) > 0

    def wait_title(self):
        self.session.wait_until(self.title_shown, 10, f"the title screen of {self}")
        return self.shot("title")

    def frames_on(self, since_frame, frames, what, seconds=5):
        """Waits until the page has counted `frames` animation frames since its count was
        `since_frame` with the letter falling on in view all along; the last reading, or None
        once the letter left (gone, or a new one higher up)."""
        top = [None]

        def on():
            letter = self.letter()
            if letter is None or (top[0] is not None and letter.top < top[0]):
                return "left"
            top[0] = letter.top
            return letter if self.last_frame >= since_frame + frames else None

        seen = self.session.wait_until(on, seconds, what)
        return None if seen == "left" else seen

    def frame_count(self):
        return self.evaluate("window.frameCount")

    def watch_falls(self):
        """From now on, keeps each reading's frame count and letter top edge (None without one)."""
        self.readings = []

    def fall_readings(self):
        """The (frame count, top edge) pairs read since watch_falls, and the watch over."""
        readings, self.readings = self.readings, None
        return readings

    # -- keys, each sent once

    def key_down(self, key):
        name, code, virtual, text = key
        self.tools.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", key=name, code=code,
                        windowsVirtualKeyCode=virtual, nativeVirtualKeyCode=virtual, text=text, unmodifiedText=text)

    def key_up(self, key):
        name, code, virtual, _ = key
        self.tools.call("Input.dispatchKeyEvent", type="keyUp", key=name, code=code, windowsVirtualKeyCode=virtual,
                        nativeVirtualKeyCode=virtual)

    def press_until(self, key, condition, seconds, what):
        """Holds `key` down until `condition` holds, then lets it go."""
        self.key_down(key)
        try:
            return self.session.wait_until(condition, seconds, what)
        finally:
            self.key_up(key)

    def start_play(self, enter=KEYS["Enter"]):
        """Holds Enter until the title goes, then waits until the letter is wholly in view."""
        self.press_until(enter, lambda: not self.title_shown(), 5, f"title gone after {enter[1]}")
        return self.session.wait_until(lambda: self.letter_below(1), 5, "letter wholly in view")

    def press_letter(self, key, keep_down=False):
        """Presses `key` once with the letter wholly in view and holds it until the canvas shows
        what the game made of it: True once the letter left its place (a hit), False once the
        page has counted FRAMES_TO_TAKE frames since the key went down with the letter falling
        on. Lets it go unless `keep_down`."""
        self.seen = []
        letter = self.letter()
        if letter is None or letter.top < 1:
            self.session.fail(f"the letter was not wholly in view to press {key[1]} (last seen: {letter})")
        self.key_down(key)
        try:
            # The page has taken the event once the call returns: the next pass reads it.
            return self.frames_on(self.frame_count(), FRAMES_TO_TAKE, f"frames with {key[1]} down") is None
        finally:
            if not keep_down:
                self.key_up(key)

    def type_letter(self, key):
        """Types `key`, the falling letter's own: pressed once, and the letter must go."""
        if not self.press_letter(key):
            self.keep_seen()
            self.session.fail(f"{self} did not take the press of {key}: the letter fell on for {FRAMES_TO_TAKE} "
                              f"frames with the key down")

    def keep_seen(self):
        for i, picture in enumerate(self.seen):
            self.session.keep(picture, f"{self.name}-seen-{i}")

    # -- the log

    def holds(self):
        return HOLD_LINE.findall(self.log())

    def frame_interval(self):
        found = re.search(r"^frame interval.* mean ([0-9.]+) ms", self.log(), re.MULTILINE)
        return float(found.group(1)) / 1000 if found else None

    def log_finished(self):
        return "\nframes presented:" in "\n" + self.log() and re.search(r"^pacing: ", self.log(), re.MULTILINE)

    def wait_game_over(self):
        """The game-over picture once it shows, and the page times of the look before it and
        of the look that saw it. The letter is watched on its way down meanwhile."""
        looks = []

        def over():
            self.letter()
            line = self.picture(0, 200, AREA_WIDTH, 32)
            looks.append(line.taken_at)
            return line.count(WHITE) > 0

        self.session.wait_until(over, 20, f"the game-over text of {self}")
        self.session.check(len(looks) >= 2, "the game-over text already at the first look")
        picture = self.shot("over")
        self.session.check(picture.colours() <= {BLACK, WHITE},
                           f"game over has colours outside black and white: {picture.colours()}")
        self.session.check(picture.count(WHITE) == picture.crop(0, 200, AREA_WIDTH, 32).count(WHITE),
                           "white pixels outside the game-over line")
        return picture, looks[-2], looks[-1]

    def wait_end_page(self, before, shown, what):
        """Waits for the end page after the game's pause, which began after `before` and soon
        after `shown` (page times in s: the last look before `what` and the first that saw
        it), and checks it lasted the game's 3 s and little more."""
        self.may_end = True
        self.session.wait_until(self.ended, PAUSE_SECONDS + 10, f"the end page of {self}")
        ended_at = self.evaluate("Module.endedAt") / 1000
        self.session.note(f"{self} ended {ended_at - shown:.2f} s after {what} showed")
        self.session.check(ended_at - before >= PAUSE_SECONDS,
                           f"{self} ended {ended_at - before:.2f} s after {what}, within its 3 s pause")
        self.session.check(ended_at - shown <= PAUSE_SECONDS + 0.5,
                           f"{self} ended {ended_at - shown:.2f} s after {what}: more than its 3 s pause")
        self.session.check(not self.canvas_shown(), f"{self} still shows its canvas after the end")
        self.session.check("ended" in self.status() and self.evaluate("!document.getElementById('again').hidden"),
                           f"{self}'s end page says {self.status()!r} and offers no other game")
        return ended_at

    def keep_evidence(self):
        directory = self.session.evidence / self.name
        directory.mkdir(parents=True, exist_ok=True)
        try:
            (directory / "log.txt").write_text(self.log())
        except (Failure, websocket.WebSocketException, OSError):
            pass
        (directory / "console.txt").write_text("\n".join(self.console()) + "\n")
        try:
            (directory / "keys.txt").write_text("".join(f"{event}\n" for event in self.evaluate("window.keyEvents")))
        except (Failure, websocket.WebSocketException, OSError, TypeError):
            pass
        try:
            self.session.keep(self.picture(), f"{self.name}-at-failure")
        except (Failure, websocket.WebSocketException, OSError, KeyError, ValueError):
            pass


class Session:
    """One test's site, chromium, pages and evidence."""

    def __init__(self, name, site_dir, evidence):
        self.name = name
        self.site_dir = site_dir
        self.evidence = evidence
        self.pages = []
        self.started = []  # processes to stop last, in reverse
        self.site = None
        self.browser = None
        self.env = dict(os.environ)
        self.came_between = (None, None)
        (evidence / "shots").mkdir(parents=True)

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

    def wait_until(self, condition, seconds, what):
        """Polls `condition` until it returns something true, which it returns; fails after
        `seconds`."""
        deadline = time.monotonic() + seconds
        tried_at = None
        while True:
            trying_at = time.monotonic()
            seen = condition()
            if seen:
                self.came_between = (tried_at, time.monotonic())
                return seen
            tried_at = trying_at
            page = next((page for page in self.pages if not page.may_end and page.ended()), None)
            if page is not None:
                self.fail(f"{page}'s game ended while waiting for {what} (status: {page.status()!r})")
            if time.monotonic() >= deadline:
                self.fail(f"{what}: not within {seconds} s (last seen: {seen!r})")
            time.sleep(POLL_SECONDS)

    def wait_seconds(self, seconds, what):
        start = time.monotonic()
        self.wait_until(lambda: time.monotonic() - start >= seconds, seconds + 1, what)

    def require_tools(self, tools):
        missing = [tool for tool in tools if shutil.which(tool) is None]
        if missing:
            print(f"missing {' '.join(missing)}", file=sys.stderr)
            raise SystemExit(1 if os.environ.get("CI") == "true" else SKIP)

    # -- the browser

    def start_browser(self, headless=True, display=None):
        """Serves the site and starts chromium with a profile of its own, headless unless told
        to show its window on X display `display`."""
        self.require_tools(["chromium"])
        self.site = Site(self.site_dir)
        profile = Path(tempfile.mkdtemp(prefix="porukami-chromium-"))
        self.profile = profile
        options = ["--headless=new"] if headless else ["--window-size=800,700", "--window-position=0,0"]
        if os.getuid() == 0:
            options.append("--no-sandbox")
        env = dict(self.env, **({"DISPLAY": display} if display else {}))
        output = open(self.evidence / "chromium.txt", "wb")
        self.browser = subprocess.Popen(
            ["chromium", *options, "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--disable-background-networking", "--disable-component-update", "--password-store=basic",
             "about:blank"], env=env, stdin=subprocess.DEVNULL, stdout=output, stderr=output)
        self.started.append(self.browser)
        port_file = profile / "DevToolsActivePort"
        port = self.wait_until(lambda: port_file.exists() and port_file.read_text().split("\n")[0], 30,
                               "chromium's DevTools port")
        self.devtools_http = f"http://127.0.0.1:{port}"
        browser_path = port_file.read_text().split("\n")[1]
        self.tools = DevTools(f"ws://127.0.0.1:{port}{browser_path}")
        self.note(f"chromium {'headless' if headless else 'on ' + display}, site at {self.site.url}")

    def open_page(self, name, before_load=None, new_window=False, focused=True):
        """A new tab (or window) of the game, counting its animation frames; `before_load` is a
        script run in it before the page's own. With `focused`, a headless tab has the focus it cannot get otherwise."""
        target_id = self.tools.call("Target.createTarget", url="about:blank", newWindow=new_window)["targetId"]
        target = self.wait_until(lambda: self.target(target_id), 10, "the new tab's DevTools target")
        page = Page(self, name, target)
        self.pages.append(page)
        page.tools.call("Page.addScriptToEvaluateOnNewDocument", source=COUNT_FRAMES + READ_CANVAS + RECORD_KEYS + (before_load or ""))
        if focused:
            page.tools.call("Emulation.setFocusEmulationEnabled", enabled=True)
        page.navigate(self.site.url)
        self.wait_until(lambda: page.evaluate(f"location.href === '{self.site.url}' && !!document.getElementById('screen')"),
                        10, f"the page loaded in {page}")
        return page

    def target(self, target_id):
        import urllib.request
        with urllib.request.urlopen(f"{self.devtools_http}/json/list") as answer:
            return next((t for t in json.load(answer) if t["id"] == target_id), None)

    # -- the end

    def stop_browser(self, failed):
        """Keeps the pages' evidence when the test failed, then stops chromium."""
        if failed:
            for page in self.pages:
                page.keep_evidence()
        for page in self.pages:
            try:
                page.tools.close()
            except websocket.WebSocketException:
                pass
        self.pages = []
        for process in self.started[::-1]:
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.started = []

    def close(self, failed):
        self.stop_browser(failed)
        if self.site:
            self.site.close()
        if getattr(self, "profile", None):
            shutil.rmtree(self.profile, ignore_errors=True)
        if failed:
            print(f"kept for a look: {self.evidence} (pictures in shots/; each page's log.txt and console.txt in "
                  "its directory; chromium.txt)", file=sys.stderr)
        else:
            shutil.rmtree(self.evidence)
            try:
                self.evidence.parent.rmdir()
            except OSError:
                pass


def run(test):
    """Runs `test(session)` as the test named after the calling file, and exits with its outcome."""
    name = Path(sys.argv[0]).stem.removesuffix("_test")
    parser = argparse.ArgumentParser(description=test.__doc__)
    parser.add_argument("--evidence", type=Path, default=Path("test-evidence") / name,
                        help="where a failing run keeps its pictures and logs")
    parser.add_argument("site", type=Path, help="the page's folder (build-web/site)")
    arguments = parser.parse_args()
    run_name = time.strftime("%Y%m%d-%H%M%S") + f"-{os.getpid()}"
    session = Session(name, arguments.site.resolve(), arguments.evidence.resolve() / run_name)
    failed = True
    try:
        test(session)
        failed = False
        session.note("pass")
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
    except SystemExit:
        failed = False
        raise
    except Exception:
        traceback.print_exc()
    finally:
        session.close(failed)
    sys.exit(1 if failed else 0)

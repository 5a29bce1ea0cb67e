"""The web build in headless chromium: CPU of the renderer and GPU processes, one page at a time and
interleaved in rounds (the pages of one browser share its GPU process), on the title and in play,
against pages that do the least such a page can: an empty requestAnimationFrame loop, and a
floor that moves one 17x22 area 1 px a frame (with putImageData, and with a WebGL texture); the
time from navigation to the title picture; and the bundle's size gzipped. A page whose wasm only
waits for each animation frame through ASYNCIFY (asyncify_floor.cpp, built here with em++) shows
what the game's blocking loop costs before any work of its own.
Usage: /usr/bin/python3 bench/web_bench.py [--rounds N] [--seconds S] build-web/site"""

import argparse
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "web"))
from harness import KEYS, DevTools, Site  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
# The letter's box and the one it left, as the game shows them each frame in play.
AREA_WIDTH, AREA_HEIGHT = 17, 22

EMPTY = """<!DOCTYPE html><title>empty</title><canvas width="640" height="480" style="background:#000"></canvas>
<script>requestAnimationFrame(function frame() { requestAnimationFrame(frame); });</script>"""

# A green block that stands for the letter, put with the row it left each frame.
FLOOR = """<!DOCTYPE html><title>floor</title><canvas width="640" height="480" style="background:#000"></canvas>
<script>
const context = document.querySelector('canvas').getContext('2d', {alpha: false});
context.fillRect(0, 0, 640, 480);
const box = new ImageData(%(w)d, %(h)d + 1);
for (let i = 4 * %(w)d; i < box.data.length; i += 4) box.data.set([0, 255, 0, 255], i);
let y = 0;
requestAnimationFrame(function frame() {
  context.putImageData(box, 300, y);
  y = (y + 1) %% 440;
  requestAnimationFrame(frame);
});
</script>""" % {"w": AREA_WIDTH, "h": AREA_HEIGHT}

ASYNCIFY_FLOOR = """<!DOCTYPE html><title>asyncify</title><canvas width="640" height="480" style="background:#000"></canvas>
<script src="asyncify_floor.js"></script>"""

FLOOR_WEBGL = """<!DOCTYPE html><title>floor-webgl</title><canvas width="640" height="480"></canvas>
<script>
const gl = document.querySelector('canvas').getContext('webgl', {alpha: false, antialias: false});
const program = gl.createProgram();
for (const [type, text] of [[gl.VERTEX_SHADER, 'attribute vec2 p; varying vec2 t; void main() { t = vec2(p.x + 1.0, 1.0 - p.y) / 2.0; gl_Position = vec4(p, 0, 1); }'],
                            [gl.FRAGMENT_SHADER, 'precision mediump float; uniform sampler2D s; varying vec2 t; void main() { gl_FragColor = texture2D(s, t); }']]) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, text);
  gl.compileShader(shader);
  gl.attachShader(program, shader);
}
gl.linkProgram(program);
gl.useProgram(program);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 640, 480, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(640 * 480 * 4));
const box = new Uint8Array(%(w)d * (%(h)d + 1) * 4);
for (let i = 4 * %(w)d; i < box.length; i += 4) box.set([0, 255, 0, 255], i);
let y = 0;
requestAnimationFrame(function frame() {
  gl.texSubImage2D(gl.TEXTURE_2D, 0, 300, y, %(w)d, %(h)d + 1, gl.RGBA, gl.UNSIGNED_BYTE, box);
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  y = (y + 1) %% 440;
  requestAnimationFrame(frame);
});
</script>""" % {"w": AREA_WIDTH, "h": AREA_HEIGHT}


# Whether the title's first line shows: white pixels in its rows.
TITLE_SHOWN = """new Uint32Array(document.getElementById('screen').getContext('2d')
    .getImageData(0, 160, 640, 32).data.buffer).includes(0xFFFFFFFF)"""


class Browser:
    """A headless chromium with one page at a time, and its processes' CPU."""

    def __init__(self, directory):
        self.site = Site(directory)
        self.profile = Path(tempfile.mkdtemp(prefix="porukami-bench-"))
        options = ["--no-sandbox"] if os.getuid() == 0 else []
        self.process = subprocess.Popen(
            ["chromium", "--headless=new", *options, "--remote-debugging-address=127.0.0.1",
             "--remote-debugging-port=0", f"--user-data-dir={self.profile}", "--no-first-run",
             "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
             "--disable-component-update", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = self.profile / "DevToolsActivePort"
        deadline = time.monotonic() + 30
        while not (port_file.exists() and len(port_file.read_text().split("\n")) >= 2):
            if time.monotonic() > deadline:
                raise SystemExit("chromium did not start")
            time.sleep(0.05)
        port, path = port_file.read_text().split("\n")[:2]
        self.http = f"http://127.0.0.1:{port}"
        self.tools = DevTools(f"ws://127.0.0.1:{port}{path}")

    def open(self, name):
        """A page of the site in a new tab, focused, once it has loaded."""
        target_id = self.tools.call("Target.createTarget", url="about:blank")["targetId"]
        with urllib.request.urlopen(f"{self.http}/json/list") as answer:
            target = next(t for t in json.load(answer) if t["id"] == target_id)
        page = DevTools(target["webSocketDebuggerUrl"])
        page.target_id = target_id
        page.call("Page.enable")
        page.call("Emulation.setFocusEmulationEnabled", enabled=True)
        page.call("Page.navigate", url=self.site.url + name)
        wait_for(lambda: evaluate(page, "document.readyState") == "complete", 10)
        return page

    def close(self, page):
        page.close()
        self.tools.call("Target.closeTarget", targetId=page.target_id)

    def cpu_seconds(self):
        """CPU time so far of the renderer and GPU processes."""
        total = 0
        for pid in descendants(self.process.pid):
            try:
                command = Path(f"/proc/{pid}/cmdline").read_bytes()
                fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if b"--type=renderer" in command or b"--type=gpu-process" in command:
                total += int(fields[11]) + int(fields[12])
        return total / TICKS

    def stop(self):
        self.tools.close()
        self.process.terminate()
        self.process.wait(10)
        self.site.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def descendants(pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                parent = int(Path(entry, "stat").read_text().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry.name))
    found, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


def evaluate(page, expression):
    return page.call("Runtime.evaluate", expression=expression, returnByValue=True)["result"].get("value")


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit("a page did not come up in time")
        time.sleep(0.02)


def game_log(page):
    return evaluate(page, "typeof Module === 'object' && Module.logLines ? Module.logLines.join('\\n') : ''")


def title_up(page):
    return "first drawn frame shown" in game_log(page)


def start_ms(page):
    """Navigation to the title picture, in ms: the log's first drawn frame, on the page's clock."""
    line = next(line for line in game_log(page).splitlines() if line.startswith("first drawn frame shown"))
    return float(line.rsplit("monotonic clock ", 1)[1].split()[0])


def measure(browser, name, seconds, settle):
    """The share of a core the renderer and GPU use over `seconds` with page `name` up; for the
    game, also its start in ms."""
    page_file, play = {"title": ("index.html", False), "play": ("index.html", True)}.get(name, (f"{name}.html", False))
    page = browser.open(page_file)
    started = None
    if page_file == "index.html":
        wait_for(lambda: title_up(page), 10)
        started = start_ms(page)
        if play:
            # Held until the title goes: the game reads the keys held at each frame.
            name_, code, virtual, text = KEYS["Enter"]
            page.call("Input.dispatchKeyEvent", type="keyDown", key=name_, code=code, windowsVirtualKeyCode=virtual,
                      text=text)
            wait_for(lambda: not evaluate(page, TITLE_SHOWN), 5)
            page.call("Input.dispatchKeyEvent", type="keyUp", key=name_, code=code, windowsVirtualKeyCode=virtual)
    time.sleep(settle)
    before = browser.cpu_seconds()
    time.sleep(seconds)
    share = (browser.cpu_seconds() - before) / seconds
    if play:
        # Still falling, not over: the measurement was of play.
        if "frames presented" in game_log(page) or evaluate(page, TITLE_SHOWN):
            raise SystemExit("the game was not in play all through the measurement: use fewer --seconds")
    browser.close(page)
    return share, started


def bundle_bytes(site):
    files = ["index.html", "porukami.js", "porukami.wasm"]
    return {name: (len((site / name).read_bytes()), len(gzip.compress((site / name).read_bytes(), 9))) for name in files}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=5.0, help="each measurement's span")
    parser.add_argument("--pages", default="empty,asyncify,title,floor,floor-webgl,play",
                        help="the pages to measure, of empty, asyncify, title, floor, floor-webgl, play")
    parser.add_argument("site", type=Path)
    arguments = parser.parse_args()

    directory = Path(tempfile.mkdtemp(prefix="porukami-bench-site-"))
    for entry in arguments.site.iterdir():
        (directory / entry.name).symlink_to(entry.resolve())
    (directory / "empty.html").write_text(EMPTY)
    (directory / "floor.html").write_text(FLOOR)
    (directory / "floor-webgl.html").write_text(FLOOR_WEBGL)
    (directory / "asyncify.html").write_text(ASYNCIFY_FLOOR)
    # Built as the game is: emcc needs Debian's node modules where another node comes first.
    subprocess.run(["em++", "-O3", "-sASYNCIFY", "-sASYNCIFY_IGNORE_INDIRECT=1", "-sENVIRONMENT=web",
                    "-sFILESYSTEM=0", str(Path(__file__).resolve().parent / "asyncify_floor.cpp"), "-o",
                    str(directory / "asyncify_floor.js")], check=True, env=dict(os.environ, NODE_PATH="/usr/share/nodejs"))

    names = arguments.pages.split(",")
    shares = {name: [] for name in names}
    starts = []
    browser = Browser(directory)
    try:
        for round_number in range(arguments.rounds):
            # Each round in another order, so that no page always follows the same one.
            order = names[round_number % len(names):] + names[:round_number % len(names)]
            for name in order:
                share, started = measure(browser, name, arguments.seconds, settle=1.0)
                shares[name].append(share)
                if started is not None:
                    starts.append(started)
            print(f"round {round_number + 1}: " + ", ".join(f"{name} {shares[name][-1]:.1%}" for name in names),
                  flush=True)
    finally:
        browser.stop()
        shutil.rmtree(directory, ignore_errors=True)

    median = {name: statistics.median(values) for name, values in shares.items()}
    print(f"\nCPU of renderer + GPU, median of {arguments.rounds} interleaved rounds of {arguments.seconds:.0f} s:")
    for name in names:
        print(f"  {name:12s} {median[name]:6.1%} of a core  (rounds: {', '.join(f'{v:.1%}' for v in shares[name])})")

    def ratio(page, floor):
        """The median of the rounds' ratios, each of two pages measured side by side, and the
        ratio of the medians."""
        rounds = statistics.median(a / b for a, b in zip(shares[page], shares[floor]))
        return f"{rounds:.2f} by round, {median[page] / median[floor]:.2f} of the medians"

    for page, floor, goal in (("title", "empty", " (goal at most 1.1)"), ("asyncify", "empty", ""),
                              ("title", "asyncify", ""), ("play", "floor", " (goal at most 1.2)"),
                              ("play", "floor-webgl", "")):
        if page in names and floor in names:
            print(f"  {page} / {floor}: {ratio(page, floor)}{goal}")
    if starts:
        print(f"start, navigation to the title picture: median {statistics.median(starts):.1f} ms, "
              f"max {max(starts):.1f} ms over {len(starts)} loads")
    sizes = bundle_bytes(arguments.site)
    total = sum(gzipped for _, gzipped in sizes.values())
    print("bundle gzipped: " + ", ".join(f"{name} {raw} B -> {gzipped} B" for name, (raw, gzipped) in sizes.items()) +
          f"; total {total} B = {total / 1024:.1f} KB (goal at most 64 KB)")


main()

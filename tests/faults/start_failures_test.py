"""Start-up failures say why in one line on stderr and end with 1, showing no window: without a
display, and with a display but no usable font (fontconfig given a configuration without
fonts, or one whose cache names a font file that no longer opens)."""

import shutil
import subprocess
import sys

from faults import TITLE, run
from harness import LOG

JAPANESE_FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"


def expect_failure(s, what, env, unset=()):
    """Runs the game with `env` added and the variables in `unset` taken away, and checks how it
    fails. Returns the game."""
    kept = {name: s.env.pop(name) for name in unset if name in s.env}
    game = s.start_game(what, env=env, may_end=True)
    s.env.update(kept)

    # Watched for a window over the game's whole life, which takes the 3 s pause before it ends.
    def ended_without_window():
        s.check(not s.windows(TITLE), f"{what}: a window showed")
        return not game.running()

    s.wait_until(ended_without_window, 8, f"{what}: the game ended")
    said = game.stderr()
    s.check(game.process.returncode == 1, f"{what}: exit status {game.process.returncode}")
    s.check(said.count("\n") == 1, f"{what}: stderr: {said!r}")
    s.note(f"{what}: status 1, stderr: {said.strip()}")
    return game


def test(s):
    s.start_x()
    # A login session's XDG_RUNTIME_DIR: without one, libwayland adds a line of its own.
    runtime = s.runtime_dir()
    game = expect_failure(s, "no-display", {"XDG_RUNTIME_DIR": str(runtime)}, unset=("DISPLAY", "WAYLAND_DISPLAY"))
    s.check("display" in game.stderr(), "no-display: the line does not say so")
    # Without a display there is no screen to watch: the log says whether a video driver was
    # taken, SDL's own that show nothing included, and so a window made.
    log = game.log()
    s.check(LOG["start_failed_no_display"] in log, f"no-display: Log.txt does not say why: {log!r}")
    s.check(LOG["video_driver"] not in log, f"no-display: a video driver was taken: {log!r}")

    config = s.evidence / "no-fonts.conf"
    config.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                      f"<fontconfig><cachedir>{s.evidence / 'fc-cache'}</cachedir></fontconfig>\n")
    game = expect_failure(s, "no-font", {"FONTCONFIG_FILE": str(config)})
    s.check("font" in game.stderr(), "no-font: the line does not say so")

    # Found through fontconfig's cache, cut short after it was made: the cache is kept while the
    # folder's entries stay the same, so the font is chosen and only opening it fails.
    fonts = s.evidence / "cut-fonts"
    fonts.mkdir()
    shutil.copy(JAPANESE_FONT, fonts / "ipag.ttf")
    config = s.evidence / "cut-fonts.conf"
    config.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                      f"<fontconfig><dir>{fonts}</dir><cachedir>{s.evidence / 'cut-fc-cache'}</cachedir></fontconfig>\n")
    subprocess.run([sys.executable, "-c", "import ctypes; ctypes.CDLL('libfontconfig.so.1').FcInit()"],
                   env={"FONTCONFIG_FILE": str(config)}, check=True)
    with open(fonts / "ipag.ttf", "r+b") as font:
        font.truncate(64)
    game = expect_failure(s, "cut-font", {"FONTCONFIG_FILE": str(config)})
    s.check("cannot open the font" in game.stderr(), "cut-font: the line does not say so")
    s.check(LOG["font_open_failed"] in game.log(), f"cut-font: Log.txt does not name the call: {game.log()!r}")


run(test)

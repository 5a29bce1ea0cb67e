"""The web title equals the Linux title pixel for pixel, both drawn from the one face file the web
build's glyph table was rendered from: the Linux build (PORUKAMI_LINUX_GAME, by default
build/porukami) runs under an Xvfb with a fontconfig configuration that offers that file alone.
The page's title is "DxLib"; its canvas shows at 640x480 CSS pixels, one device pixel a pixel at
a device pixel ratio of 1 and whole 2x2 blocks at 2."""

import os
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import SKIP, realwindow, run  # noqa: E402

FACE = Path("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf")
REPOSITORY = Path(__file__).resolve().parent.parent.parent


def only_the_face(directory):
    """A fontconfig configuration in `directory` that offers FACE alone."""
    fonts = directory / "fonts"
    fonts.mkdir()
    (fonts / FACE.name).symlink_to(FACE)
    configuration = directory / "fonts.conf"
    configuration.write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>{fonts}</dir>
  <cachedir>{directory / "cache"}</cachedir>
</fontconfig>
""")
    return configuration


def linux_title(s, game_path, configuration):
    x = realwindow.Session("title", [str(game_path)], s.evidence / "x")
    failed = True
    try:
        x.start_x()
        game = x.start_to_title("linux", env={"FONTCONFIG_FILE": str(configuration)})
        title = s.keep(game.picture(), "linux-title")
        s.check(FACE.name in game.log(), f"the Linux game's Log.txt names another face: {game.log()!r}")
        failed = False
        return title
    finally:
        x.close(failed)


def test(s):
    game_path = Path(os.environ.get("PORUKAMI_LINUX_GAME") or REPOSITORY / "build" / "porukami")
    if not game_path.exists():
        print(f"no Linux build at {game_path} to compare with (set PORUKAMI_LINUX_GAME)", file=sys.stderr)
        raise SystemExit(1 if os.environ.get("CI") == "true" else SKIP)
    s.check(FACE.exists(), f"{FACE} is missing (install fonts-vlgothic)")

    with tempfile.TemporaryDirectory(prefix="porukami-fonts-") as directory:
        linux = linux_title(s, game_path, only_the_face(Path(directory)))

    s.start_browser()
    page = s.open_page("web")
    web = page.wait_title()
    s.check(page.evaluate("document.title") == "DxLib", f"the page's title is {page.evaluate('document.title')!r}")
    size = page.evaluate("(r => [r.width, r.height])(document.getElementById('screen').getBoundingClientRect())")
    s.check(size == [640, 480], f"the canvas shows at {size} CSS pixels, not 640x480")
    s.check(FACE.name in page.log(), f"the page's log names another face: {page.log()!r}")
    differing = web.differing_pixels(linux)
    s.note(f"{differing} pixels differ of {640 * 480}")
    s.check(differing == 0, f"the web title differs from the Linux title in {differing} pixels (see shots/)")

    s.note("shown 1:1 at a device pixel ratio of 1, each pixel whole at 2")
    for scale in (1, 2):
        width, height, differing = page.shown_off_canvas(scale, f"web-shown-at-{scale}")
        s.note(f"at {scale}: {width}x{height} device pixels, {differing} other than their canvas pixel")
        s.check((width, height) == (640 * scale, 480 * scale) and differing == 0,
                f"at a device pixel ratio of {scale} the canvas shows in {width}x{height} device pixels, "
                f"{differing} of them not the canvas pixel they stand for")


run(test)

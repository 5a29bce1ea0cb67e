"""Another client, or a tiling window manager, can force the window smaller than the drawing
area. The game then shows what fits, plays on to its game over and ends with 0, and once the
window has its size back the whole picture shows again. On a bare X server: a window manager
would hold the window to its fixed size."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import BLACK, GREEN, Picture, run  # noqa: E402


def resize(s, game, width, height):
    game.window.resize(width, height)
    s.wait_until(lambda: game.window.size() == (width, height), 5, f"window at {width}x{height}")


def test(s):
    s.start_x(window_manager=False)
    game = s.start_to_title("game")

    # The title changes nothing from frame to frame, so only a full repaint brings its cut-off
    # parts back: the X server leaves a grown window's new part as the root showed it.
    s.note("title")
    title = game.shot("title")
    cut = title.pixels.copy()
    cut[:, 300:] = 0
    cut[200:, :] = 0
    title_cut = s.keep(Picture(cut, title.taken_at), "title-cut")
    resize(s, game, 300, 200)
    s.wait_until(lambda: game.picture().same_as(title_cut), 5, "title cut to 300x200")
    game.shot("title-small")
    resize(s, game, 640, 480)
    s.wait_until(lambda: game.picture().same_as(title), 5, "whole title back")
    game.shot("title-grown")

    # The window's right edge cuts the letter in two and its bottom edge lies across the letter's
    # path, so every frame's letter area reaches outside the window.
    s.note("play")
    letter = game.start_play()
    width = letter.box.left + letter.box.width // 2
    resize(s, game, width, 200)
    s.note(f"window at {width}x200, letter at x={letter.box.left} y={letter.top}")
    s.wait_until(lambda: game.letter() is None, 10, "letter past the window's bottom edge")
    resize(s, game, 640, 480)
    grown = s.wait_until(lambda: game.letter_below(200), 5, "letter in view again")
    play = game.shot("play-grown")
    s.check(play.colours() <= {BLACK, GREEN}, f"colours outside black and green: {play.colours()}")
    s.check(grown.box.left == letter.box.left, f"letter moved sideways: {letter.box} then {grown.box}")

    s.wait_until(game.game_over_shown, 15, "game over")
    status = game.wait_exit(10)
    s.check(status == 0, f"exit status {status}; stderr: {game.stderr()!r}")
    s.check(game.stderr() == "", f"game wrote to stderr: {game.stderr()!r}")


run(test)

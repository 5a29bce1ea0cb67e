"""The Windows game writes only its own Log.txt. A planted Log.txt that is a link to a file
leaves that file byte for byte as it was; one that links to a folder leaves the folder as it
was, and the game plays without a log; so it does in a folder it cannot write to."""

import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import run  # noqa: E402


def close_by_alt_f4(s, game, how):
    closed = time.monotonic()
    s.press_keys("Alt_L", "F4")
    game.expect_closed_then_exit(closed, how)


def play_and_close(s, name, enter):
    """Runs one game in directory `name` from its title into play, by Enter key `enter`, and
    closes it with Alt+F4."""
    game = s.start_to_title(name)
    s.press_until(enter, lambda: not game.title_shown(), 5, f"title gone after {enter}")
    close_by_alt_f4(s, game, f"Alt+F4 in {name}")


def test(s):
    s.start_x()
    s.note("a plain run, closed on the title")
    game = s.start_to_title("plain")
    closed = time.monotonic()
    s.ask_window_manager(game.window, "_NET_CLOSE_WINDOW", [0, 2])
    game.expect_closed_then_exit(closed, "Close on the title")
    # The harness keeps stdout and stderr in the game's directory; only Log.txt may join them.
    left = sorted(set(os.listdir(game.directory)) - {"stdout.txt", "stderr.txt"})
    log = game.directory / "Log.txt"
    s.check(left == ["Log.txt"] and log.is_file() and not log.is_symlink(), f"the game left: {left}")

    s.note("Log.txt linked to a file")
    target = s.evidence / "target"
    content = os.urandom(4096)
    target.write_bytes(content)
    (s.evidence / "linked").mkdir()
    (s.evidence / "linked" / "Log.txt").symlink_to(target)
    # The keypad Enter starts play as the main one does.
    play_and_close(s, "linked", "KP_Enter")
    s.check(target.read_bytes() == content, "the link's target changed")
    s.check((s.evidence / "linked" / "Log.txt").is_symlink(), "the planted link was taken away")

    s.note("Log.txt linked to a folder")
    folder = s.evidence / "folder"
    folder.mkdir()
    (folder / "kept.txt").write_text("kept\n")
    (s.evidence / "dir-linked").mkdir()
    (s.evidence / "dir-linked" / "Log.txt").symlink_to(folder)
    play_and_close(s, "dir-linked", "Return")
    s.check(os.listdir(folder) == ["kept.txt"] and (folder / "kept.txt").read_text() == "kept\n",
            f"the linked folder changed: {os.listdir(folder)}")

    s.note("a read-only folder")
    if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        s.note("no mount namespace here: the read-only folder is left out")
        return
    # Root writes anywhere, so the folder is mounted read-only for the game alone, and for the
    # Wine server it starts, which creates the files its programs ask for.
    readonly = s.evidence / "readonly"
    readonly.mkdir()
    s.use_wine_prefix()
    subprocess.run(["wineserver", "-k"], env=s.env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=s.env)
    game = s.start_game("readonly-run", command=[
        "unshare", "-m", "sh", "-c", 'mount --bind -o ro "$0" "$0" && cd "$0" && exec "$@"', str(readonly),
        *s.command])
    # The drawing area lies inside the Wine window's edge, as for any Wine game.
    game.wine = True
    game.wait_title()
    s.press_until("Return", lambda: not game.title_shown(), 5, "title gone after Enter")
    close_by_alt_f4(s, game, "Alt+F4 in the read-only folder")
    s.check(not os.listdir(readonly), f"something was written: {os.listdir(readonly)}")


run(test)

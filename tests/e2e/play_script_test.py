"""scripts/play.sh, run as a newcomer would from a copy of the repository, builds and starts the
game; after a game the copy's work tree is as clean as before, with Log.txt in build/."""

import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from harness import WHITE, run  # noqa: E402


def git(directory, *arguments):
    return subprocess.run(["git", "-C", str(directory), *arguments], check=True, capture_output=True,
                          text=True).stdout


def copy_repository(s, copy):
    """The files as they stand in the work tree, committed in a repository of their own."""
    repository = Path(git(Path(__file__).parent, "rev-parse", "--show-toplevel").strip())
    for name in git(repository, "ls-files", "-z", "--cached", "--others", "--exclude-standard").split("\0"):
        source = repository / name
        if name and source.exists():
            (copy / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, copy / name, follow_symlinks=False)
    s.check((copy / "scripts" / "play.sh").exists(), f"could not copy the repository at {repository}")
    git(copy, "init", "-q")
    git(copy, "add", "-A")
    git(copy, "-c", "user.name=test", "-c", "user.email=test@localhost", "commit", "-qm", "copy")


def test(s):
    s.start_x()
    copy = s.evidence / "repository"
    copy_repository(s, copy)

    s.note("building with play.sh")
    game = s.start_game("play", command=[str(copy / "scripts" / "play.sh")])
    game.wait_window(600)
    s.wait_until(lambda: game.picture().count(WHITE) > 0, 5, "the title screen")
    game.shot("title")
    s.activate(game.window)
    s.press_keys("Alt_L", "F4")
    game.expect_closed_then_exit(time.monotonic(), "Alt+F4")

    changed = git(copy, "status", "--porcelain")
    s.check(changed == "", f"play.sh left the work tree changed: {changed}")
    s.check((copy / "build" / "Log.txt").is_file(), "no Log.txt in build/")


run(test)

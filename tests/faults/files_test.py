"""The game touches no file but its own "Log.txt" (and its lock in /tmp): the working directory
holds only that file afterwards; a planted "Log.txt" symbolic link leaves its target byte for
byte unchanged; in a directory it cannot write to, the game still runs; and a link planted
where the lock goes is not followed."""

import grp
import os
import pwd
import shutil
import tempfile
from pathlib import Path
import sys

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "realwindow"))
from seeded_game import TITLE, close_window, run  # noqa: E402
# Root writes anywhere: the game runs as nobody instead, for whom a directory of root's is
# unwritable.
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "HOME=/nonexistent"]


def player_command(s, own):
    """The command that runs the game as its player, whose own directory is `own`. As root, that
    is nobody, running a copy there: the build tree may lie in root's home, out of nobody's reach."""
    if os.geteuid() != 0:
        return s.command
    os.chown(own, pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid)
    own.chmod(0o755)
    game = own / Path(s.command[-1]).name
    shutil.copy2(s.command[-1], game)
    return [*AS_NOBODY, *s.command[:-1], str(game)]


def play_and_close(s, name, command=None):
    game = s.start_game(name, command=command)
    game.wait_title()
    close_window(s, game.window)
    status = game.wait_exit(6)
    s.check(status == 0, f"{name}: exit status {status}: {game.stderr().strip()!r}")
    return game


def test(s):
    with tempfile.TemporaryDirectory(prefix="porukami-player-") as own:
        test_in(s, Path(own))


def test_in(s, own):
    s.start_x()
    player = player_command(s, own)
    game = play_and_close(s, "plain")
    # The harness keeps stdout and stderr in the game's directory; only Log.txt may join them.
    left = sorted(set(os.listdir(game.directory)) - {"stdout.txt", "stderr.txt"})
    s.check(left == ["Log.txt"], f"the working directory holds: {left}")
    log = game.directory / "Log.txt"
    s.check(log.is_file() and not log.is_symlink(), "Log.txt is not a plain file")
    s.note(f"working directory afterwards: {left}")

    s.note("a planted Log.txt link")
    target = s.evidence / "target"
    content = os.urandom(4096)
    target.write_bytes(content)
    (s.evidence / "linked").mkdir()
    (s.evidence / "linked" / "Log.txt").symlink_to(target)
    play_and_close(s, "linked")
    s.check(target.read_bytes() == content, "the link's target changed")
    if not (s.evidence / "linked" / "Log.txt").is_symlink():
        s.note("the link was replaced by the game's own log")
    s.note("target unchanged")

    s.note("an unwritable working directory")
    readonly = s.evidence / "readonly"
    readonly.mkdir()
    if os.geteuid() != 0:
        readonly.chmod(0o555)
    game = s.start_game("readonly-out", command=player, directory=readonly)
    game.wait_title()
    game.start_play()
    close_window(s, game.window)
    status = game.wait_exit(6)
    s.check(status == 0, f"exit status {status} in an unwritable directory: {game.stderr().strip()!r}")
    s.check(not os.listdir(readonly), f"something was written: {os.listdir(readonly)}")

    s.note("a link planted where the lock goes")
    # /tmp is everyone's: another user can put a link at the lock's path, pointing where a file
    # of the player's would do harm. No file may appear there; without its lock the game does
    # not start. The target is in the player's own directory, where the player could make it.
    uid = pwd.getpwnam("nobody").pw_uid if os.geteuid() == 0 else os.getuid()
    lock = Path(f"/tmp/porukami-{uid}-x11-{s.env['DISPLAY'].lstrip(':')}.lock")
    lock_target = own / "lock-target"
    lock.unlink(missing_ok=True)
    lock.symlink_to(lock_target)
    try:
        game = s.start_game("lock-link", command=player, may_end=True)

        def ended_without_window():
            s.check(not s.windows(TITLE), "a window showed with the lock's path taken by a link")
            return not game.running()

        s.wait_until(ended_without_window, 8, "the game ended")
    finally:
        # The next game of that user would not start.
        lock.unlink(missing_ok=True)
    said = game.stderr()
    s.check(not lock_target.exists(), f"the game followed the link: {lock_target} was made")
    s.check(game.process.returncode == 1, f"exit status {game.process.returncode} with the lock's path taken by a link")
    s.check(said.count("\n") == 1 and "lock" in said, f"stderr: {said!r}")
    s.note(f"link not followed; status 1, stderr: {said.strip()}")


run(test)

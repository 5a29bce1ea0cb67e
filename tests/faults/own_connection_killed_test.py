"""The X server closes the layer's own connection during play (its client killed by the id of
the GC that Log.txt names): the game says so in Log.txt and goes on with SDL's window surface and
SDL's keys; the letter falls on, a typed letter hits, and the game ends with 0 at its game over."""

from faults import FRAMES_TO_READ, frames_shown, run, seen_letter, start_seeded_game, type_letter, wait_over_line

SEED = 1
BROKE = "own X connection broke"


def test(s):
    s.start_x()
    game, seeded = start_seeded_game(s, "game", SEED)
    game.wait_title()
    gc = s.wait_until(game.own_connection_gc, 5, "Log.txt naming the own connection's GC")
    s.note(f"GC 0x{gc:x}")
    game.start_play()
    letter = s.wait_until(lambda: seen_letter(s, game, seeded, 0) if game.letter_below(1) else None, 5,
                          f"{seeded.describe(0)} wholly in view")
    s.check(BROKE not in game.log(), "Log.txt tells of a broken connection before it was broken")

    s.kill_client(gc)
    s.wait_until(lambda: BROKE in game.log(), 5, "Log.txt telling of the broken connection")
    letter = s.wait_until(lambda: seen_letter(s, game, seeded, 0), 5, f"{seeded.describe(0)} in view")
    letter = frames_shown(s, game, seeded, 0, letter, FRAMES_TO_READ, 5, "frames after the connection broke")
    s.check(letter is not None, f"{seeded.describe(0)} left its place after the connection broke")
    game.shot("after-break")

    type_letter(s, game, seeded, 0)
    wait_over_line(s, game, 20, "over")
    status = game.wait_exit(6)
    s.check(status == 0, f"exit status {status} after the game over")
    # The blank came through the connection that broke: the own timer paced the rest.
    pacing = game.pacing_lines()
    s.check(any("own timer" in line and "the own connection broke" in line for line in pacing) and
            pacing[-1].startswith("pacing: own timer"), f"Log.txt's pacing after the connection broke: {pacing}")


run(test)

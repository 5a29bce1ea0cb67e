"""CPU, memory and threads of the game under one headless compositor (sway, tests/wayland): on
SDL's Wayland driver and on X11 through the compositor's Xwayland, in interleaved rounds, on the
title and in play. Prints a table of medians and ranges; the screen is not read while measuring.
    /usr/bin/python3 bench/wayland_figures.py --keyboard build/tests/wayland/porukami_virtual_keyboard build/porukami
WAYLAND_FIGURES_ROUNDS (3) and WAYLAND_FIGURES_SECONDS (5) set the rounds and each span."""

import os
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "wayland"))
from harness import run  # noqa: E402

DRIVERS = ("wayland", "x11")
ROUNDS = int(os.environ.get("WAYLAND_FIGURES_ROUNDS", "3"))
SECONDS = float(os.environ.get("WAYLAND_FIGURES_SECONDS", "5"))
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def status(pid, key):
    line = next(line for line in Path(f"/proc/{pid}/status").read_text().splitlines() if line.startswith(key + ":"))
    return int(line.split()[1])


def measure(s, game, what):
    """Share of a core, RSS in MB and threads over SECONDS from now."""
    before = cpu_seconds(game.pid)
    s.wait_seconds(SECONDS, what)
    return ((cpu_seconds(game.pid) - before) / SECONDS, status(game.pid, "VmRSS") / 1024, status(game.pid, "Threads"))


def test(s):
    s.start_compositor()
    figures = {}
    for round_number in range(ROUNDS):
        for driver in DRIVERS:
            game = s.start_to_title(f"{driver}-{round_number}", env={"SDL_VIDEODRIVER": driver})
            figures.setdefault((driver, "title"), []).append(measure(s, game, "the title"))
            game.start_play()
            figures.setdefault((driver, "play"), []).append(measure(s, game, "play"))
            peak = status(game.pid, "VmHWM") / 1024
            figures.setdefault((driver, "peak"), []).append((0, peak, 0))
            s.close_window(game.window)
            game.wait_exit(10)

    def spread(values, unit, scale=1.0):
        values = [v * scale for v in values]
        return f"{statistics.median(values):.1f}{unit} ({min(values):.1f}-{max(values):.1f})"

    print(f"{ROUNDS} rounds of {SECONDS:.0f} s, median (range)")
    print(f"{'driver':8} {'phase':6} {'CPU':>18} {'RSS':>20} {'threads':>8}")
    for driver in DRIVERS:
        for phase in ("title", "play"):
            rows = figures[(driver, phase)]
            print(f"{driver:8} {phase:6} {spread([r[0] for r in rows], ' %', 100):>18} "
                  f"{spread([r[1] for r in rows], ' MB'):>20} {statistics.median([r[2] for r in rows]):>8}")
        print(f"{driver:8} {'peak':6} {'':>18} {spread([r[1] for r in figures[(driver, 'peak')]], ' MB'):>20}")


run(test)

#!/usr/bin/env python3
"""Measures what a race (--race) costs in the live window: the game's CPU time per tick at pace
60 with and without a ghost, beside the CPU time of a headless tick of the same run.

    tools/measure_race.py --binary build/tangleburr [--runs 5] [--scale 2]

Each run plays the live game in a window under a private Xvfb (a display of TANGLEBURR_DISPLAYS)
at --pace 60 with the trace on a pseudo-terminal: Space, then the snake runs right into the wall
(140 ticks, time of day 68). Alone it is started with --time-of-day 68; raced, with --race on a
demo of that same run, so that the ghost lies on the live snake all the way. The game's CPU time
is read from /proc/PID/schedstat (nanoseconds) as the first tick's line and the last one arrive.
The headless tick is the CPU time of `--playback --headless` of that run played 200 times over
(a demo of 200 games), less that of one game, over the ticks between. It is a measurement, not
a test: nothing in it passes or fails.
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "live"))
import live_x11 as live  # noqa: E402

STRAIGHT = "TANGLEBURR-DEMO 1\ntime-of-day 68\nkey 1 57\nkey 1 185\nend 141\n"


def many_games(games):
    """The straight run again and again: Escape and Space after each death (tick 140k)."""
    lines = ["TANGLEBURR-DEMO 1", "time-of-day 68", "key 1 57", "key 1 185"]
    for game in range(1, games):
        tick = 140 * game + 1
        lines += [f"key {tick} 1", f"key {tick} 129", f"key {tick} 57", f"key {tick} 185"]
    lines.append(f"end {140 * games + 1}")
    return "\n".join(lines) + "\n", 140 * games


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as file:
        return int(file.read().split()[0])


class Ticks(threading.Thread):
    """Reads the trace from the pseudo-terminal; notes the game's CPU time at each tick line."""

    def __init__(self, fd, pid):
        super().__init__(daemon=True)
        self.fd, self.pid = fd, pid
        self.stamps = []  # (tick, alive, cpu ns)

    def run(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return
            if not chunk:
                return
            try:
                cpu = cpu_ns(self.pid)
            except OSError:
                return
            pending += chunk
            *complete, pending = pending.split(b"\n")
            for line in complete:
                fields = line.split()
                if fields and fields[0] == b"tick":
                    self.stamps.append((int(fields[1]), int(fields[8]), cpu))


def one_run(binary, xvfb, arguments):
    master, slave = os.openpty()
    tty.setraw(slave)
    game = live.LiveGame(binary, xvfb.display, ["--pace", "60", "--trace", "-"] + arguments,
                         stdout=slave, renderer="software")
    os.close(slave)
    try:
        reader = Ticks(master, game.process.pid)
        reader.start()
        game.find_window()
        time.sleep(0.5)
        game.key("space")
        live.wait_until(lambda: any(alive == 0 for _, alive, _ in reader.stamps), "game over",
                        deadline=30)
        (first, _, start), (last, _, end) = reader.stamps[0], reader.stamps[-1]
        return (end - start) / 1000.0 / (last - first)
    finally:
        game.stop()
        os.close(master)


def headless_tick_us(binary, folder):
    """CPU microseconds per tick of a headless playback of the straight run, from a long demo."""
    spent = []
    for games in (1, 200):
        text, ticks = many_games(games)
        path = os.path.join(folder, f"games-{games}.demo")
        with open(path, "w") as file:
            file.write(text)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([binary, "--playback", path, "--headless"], check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        spent.append((after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime, ticks))
    (one, one_ticks), (many, many_ticks) = spent
    return (many - one) * 1e6 / (many_ticks - one_ticks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scale", type=int, default=2)
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    folder = tempfile.mkdtemp(prefix="tangleburr-race-")
    raced = os.path.join(folder, "straight.demo")
    with open(raced, "w") as file:
        file.write(STRAIGHT)
    scale = ["--scale", str(options.scale)]
    figures = {"alone": [], "raced": []}
    with live.Xvfb() as xvfb:
        for _ in range(options.runs):
            figures["alone"].append(one_run(binary, xvfb, ["--time-of-day", "68"] + scale))
            figures["raced"].append(one_run(binary, xvfb, ["--race", raced] + scale))
    headless = statistics.median(headless_tick_us(binary, folder) for _ in range(3))
    alone, raced_median = (statistics.median(figures[k]) for k in ("alone", "raced"))
    least = {k: min(v) for k, v in figures.items()}
    print(f"CPU per tick at pace 60, software renderer, --scale {options.scale}, "
          f"medians of {options.runs} runs:")
    print(f"  alone            {alone:8.1f} us   (runs: "
          f"{', '.join(f'{v:.1f}' for v in figures['alone'])})")
    print(f"  with a ghost     {raced_median:8.1f} us   (runs: "
          f"{', '.join(f'{v:.1f}' for v in figures['raced'])})")
    print(f"  the race's cost  {raced_median - alone:8.1f} us a tick "
          f"(least of each: {least['raced'] - least['alone']:.1f} us)")
    print(f"  a headless tick  {headless:8.1f} us (median of 3)")


if __name__ == "__main__":
    main()

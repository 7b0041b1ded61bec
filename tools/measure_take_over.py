#!/usr/bin/env python3
"""Measures play from here in the window: from the P key to the live run's first picture.

    tools/measure_take_over.py --binary build/tangleburr DEMO [--runs 5] [--scale 2] [--seed 1]

DEMO (such as `tangleburr_make_demo full-length`, 200,000 ticks) is watched in the window under a
private Xvfb, its trace on a pseudo-terminal. Once it plays, Space pauses it and Ctrl+Right jumps
ten seconds on a random number of times (forward only, so that the trace ends at the tick shown
and goes on with the live run's ticks); then P is pressed through XTEST. A second connection to
the X server stamps each picture the game puts into the window (DAMAGE events, as
tools/measure_pictures.py does). Per run it prints the tick taken over at, the time from P to the
first picture after it and to the trace line of the first live tick (which ends in its picture),
at the pace given (60 by default: the first live tick is due up to a period after the key). Not
a test: nothing here passes or fails.
"""

import argparse
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "live"))
sys.path.insert(0, HERE)
import live_x11 as live  # noqa: E402
from faults_test import PtyTrace  # noqa: E402
from measure_pictures import DamageWatch  # noqa: E402


class StampedTrace(PtyTrace):
    """The trace on a pseudo-terminal, with the moment each tick line arrived."""

    def __init__(self):
        self.arrived = {}
        super().__init__()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                return
            if not chunk:
                return
            now = time.monotonic()
            with self._lock:
                self._chunks.append(chunk)
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                if line.startswith(b"tick "):
                    self.arrived.setdefault(int(line.split()[1]), now)

    def last_tick(self):
        return max(self.arrived, default=0)


def settled(trace):
    """No new tick line for a while: the viewer stands."""
    before = trace.last_tick()
    time.sleep(0.3)
    return trace.last_tick() == before


def one_run(binary, demo, scale, pace, jumps):
    with live.Xvfb() as xvfb:
        trace = StampedTrace()
        game = live.LiveGame(binary, xvfb.display, ["--playback", demo, "--scale", str(scale),
                                                    "--pace", str(pace), "--trace", "-"],
                             stdout=trace.slave)
        trace.started()
        keys = live.X11(xvfb.display)
        watch = None
        try:
            window = game.find_window(deadline=120)
            live.wait_until(lambda: trace.last_tick() >= 10, "the demo playing", deadline=120)
            keys.fake_key("space", True)
            keys.fake_key("space", False)
            live.wait_until(lambda: settled(trace), "the pause")
            stood = trace.last_tick()
            for _ in range(jumps):
                keys.fake_key("Control_L", True)
                keys.fake_key("Right", True)
                keys.fake_key("Right", False)
                keys.fake_key("Control_L", False)
            target = stood + 10 * pace * jumps
            live.wait_until(lambda: trace.last_tick() >= target, f"the seek to {target}",
                            deadline=120)
            time.sleep(0.5)  # the last picture of the seek out of the way
            watch = DamageWatch(xvfb.display, window)
            watch.start()
            time.sleep(0.3)
            shown = trace.last_tick()
            pressed = time.monotonic()
            keys.fake_key("p", True)
            keys.fake_key("p", False)
            live.wait_until(lambda: shown + 1 in trace.arrived, "the first live tick")
            first_tick = trace.arrived[shown + 1]
            time.sleep(0.2)
            pictures = [stamp for stamp in watch.pictures() if stamp > pressed]
        finally:
            if watch:
                watch.done.set()
                watch.join(1)
            keys.close()
            game.stop()
            trace.close()
    first_picture = pictures[0] if pictures else float("nan")
    return shown, 1000 * (first_picture - pressed), 1000 * (first_tick - pressed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("demo")
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "tangleburr"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scale", type=int, default=2)
    parser.add_argument("--pace", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--most-jumps", type=int, default=300)
    options = parser.parse_args()
    chance = random.Random(options.seed)
    print(f"--scale {options.scale}, --pace {options.pace}, Xvfb 1280x1024x24")
    print("| run | tick taken over at | P to the first picture (ms) | P to the first live tick's "
          "line (ms) |")
    print("|---|---|---|---|")
    for run in range(1, options.runs + 1):
        tick, picture, line = one_run(os.path.abspath(options.binary),
                                      os.path.abspath(options.demo), options.scale, options.pace,
                                      chance.randint(0, options.most_jumps))
        print(f"| {run} | {tick} | {picture:.1f} | {line:.1f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())

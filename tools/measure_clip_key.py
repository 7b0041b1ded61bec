#!/usr/bin/env python3
"""Measures what the viewer's clip key costs the pictures, under a private Xvfb.

    tools/measure_clip_key.py --binary build/tangleburr DEMO [--after 11] [--runs 3] [--scale 2]

DEMO is watched in the window at x1 (one long game, such as `tangleburr_make_demo full-length`,
keeps every tick drawing); after --after seconds (11 s at pace 60: a clip of 600 ticks) C is
pressed through XTEST. A second connection to the X server stamps each picture the game puts into
the window (DAMAGE events, as tools/measure_pictures.py does). Per run it prints the longest gap
between pictures in the second before C, and from C until half a second after the clip's file
appeared in the pictures folder, and how long the clip took to appear. Not a test: nothing here
passes or fails.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "live"))
sys.path.insert(0, HERE)
import live_x11 as live  # noqa: E402
from measure_pictures import DamageWatch  # noqa: E402


def longest_gap(stamps, start, end):
    inside = [stamp for stamp in stamps if start <= stamp <= end]
    return max((1000 * (b - a) for a, b in zip(inside, inside[1:])), default=float("nan"))


def one_run(binary, demo, after, scale):
    pictures = tempfile.mkdtemp(prefix="clip-key-")
    environment = dict(os.environ, XDG_PICTURES_DIR=pictures)
    try:
        with live.Xvfb() as xvfb:
            game = live.LiveGame(binary, xvfb.display, ["--playback", demo, "--scale", str(scale)],
                                 env=environment)
            keys = live.X11(xvfb.display)
            watch = None
            try:
                window = game.find_window()
                watch = DamageWatch(xvfb.display, window)
                watch.start()
                time.sleep(after)
                pressed = time.monotonic()
                keys.fake_key("c", True)
                keys.fake_key("c", False)
                live.wait_until(lambda: any(name.endswith(".webp")
                                            for name in os.listdir(pictures)), "the clip",
                                deadline=120)
                made = time.monotonic()
                time.sleep(0.5)
                stamps = watch.pictures()
            finally:
                if watch:
                    watch.done.set()
                    watch.join(1)
                keys.close()
                game.stop()
    finally:
        shutil.rmtree(pictures, ignore_errors=True)
    return (longest_gap(stamps, pressed - 1, pressed), longest_gap(stamps, pressed, made + 0.5),
            made - pressed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("demo")
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "tangleburr"))
    parser.add_argument("--after", type=float, default=11.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scale", type=int, default=2)
    options = parser.parse_args()
    print(f"--scale {options.scale}, Xvfb 1280x1024x24, C after {options.after} s at x1")
    print("| run | longest gap before C (ms) | longest gap from C to the clip (ms) | clip made in (s) |")
    print("|---|---|---|---|")
    for run in range(1, options.runs + 1):
        before, during, made = one_run(os.path.abspath(options.binary),
                                       os.path.abspath(options.demo), options.after,
                                       options.scale)
        print(f"| {run} | {before:.1f} | {during:.1f} | {made:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())

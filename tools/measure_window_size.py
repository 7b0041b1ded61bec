#!/usr/bin/env python3
"""Measures what the live window costs at different window sizes, under a private Xvfb.

    tools/measure_window_size.py [--binary build/tangleburr] [--screen 1280x1024]
                                 [--renderer software] [--seconds 3]

A demo that steers the snake round a square for a long time is watched in the window at
--pace 60 (so every tick draws, as in play), its trace on a pseudo-terminal. The window is made,
one after the other: 320x240 (--scale 1), the screen's size, 16000x12000 (more than any screen:
the game brings it back to the screen's size), and 320x240 again. At each size, after a second
to settle, it prints the window's actual size, the game's resident memory (VmRSS) and its peak
so far (VmHWM), the game's and the X server's CPU as a share of one core, and the ticks per
second seen in the trace, over --seconds. Not a test: nothing here passes or fails.
"""

import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "live"))
sys.path.insert(0, HERE)
import live_x11 as live  # noqa: E402
from measure_live import TraceReader, cpu_share, status_field  # noqa: E402

CLEAR_WAY = "4300"  # nothing stands in the snake's way within x 80..230, y 25..108


def square_demo(ticks):
    """A demo whose snake goes round a 40-pixel square, right of and above its start, until
    tick `ticks`."""
    lines = ["TANGLEBURR-DEMO 1", f"time-of-day {CLEAR_WAY}", "key 1 57", "key 1 185"]
    turns = [72, 75, 80, 77]  # up, left, down, right: each turn from the heading before it
    tick, turn = 21, 0
    while tick < ticks:
        code = turns[turn % 4]
        lines += [f"key {tick} {code}", f"key {tick + 1} {code + 128}"]
        tick += 40
        turn += 1
    lines.append(f"end {ticks}")
    return "\n".join(lines) + "\n"


def megabytes(pid, field):
    return int(status_field(pid, field)) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build/tangleburr")
    parser.add_argument("--screen", default="1280x1024")
    parser.add_argument("--renderer", default="software")
    parser.add_argument("--seconds", type=float, default=3.0)
    options = parser.parse_args()
    missing = live.missing_tools()
    if missing:
        sys.exit(f"missing {', '.join(missing)}")
    screen = tuple(int(v) for v in options.screen.split("x"))
    folder = tempfile.mkdtemp(prefix="tangleburr-size-")
    demo = os.path.join(folder, "square.demo")
    with open(demo, "w") as file:
        file.write(square_demo(60 * 600))

    with live.Xvfb(f"{options.screen}x24") as xvfb:
        x11 = live.X11(xvfb.display)
        server = xvfb.process.pid
        master, slave = os.openpty()
        import tty  # noqa: PLC0415
        tty.setraw(slave)
        reader = TraceReader(master)
        reader.start()
        game = live.LiveGame(os.path.abspath(options.binary), xvfb.display,
                             ["--pace", "60", "--scale", "1", "--playback", demo, "--trace", "-"],
                             stdout=slave, renderer=options.renderer)
        os.close(slave)
        try:
            window = game.find_window()
            pid = game.process.pid
            print(f"screen {options.screen}, renderer {options.renderer}, --pace 60")
            print("| asked | window | VmRSS MB | VmHWM MB | game CPU % | Xvfb CPU % | ticks/s |")
            print("|---|---|---|---|---|---|---|")
            for asked in [(320, 240), screen, (16000, 12000), (320, 240)]:
                game.xdotool("windowsize", str(window), str(asked[0]), str(asked[1]))
                time.sleep(1.0)
                before = len(reader.ticks())
                start = time.monotonic()
                game_cpu, server_cpu = cpu_share([pid, server], options.seconds)
                rate = (len(reader.ticks()) - before) / (time.monotonic() - start)
                size = x11.size(window)
                print(f"| {asked[0]}x{asked[1]} | {size[0]}x{size[1]} | "
                      f"{megabytes(pid, 'VmRSS'):.1f} | {megabytes(pid, 'VmHWM'):.1f} | "
                      f"{game_cpu:.1f} | {server_cpu:.1f} | {rate:.1f} |")
        finally:
            game.stop()
            x11.close()


if __name__ == "__main__":
    main()

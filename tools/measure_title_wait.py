#!/usr/bin/env python3
"""Measures what the windowed game costs while it waits on its title screen, under Xvfb.

    tools/measure_title_wait.py [--binary build/tangleburr] [--runs 3] [--seconds 20]
    tools/measure_title_wait.py --wine build/windows/wine-prefix --binary build/windows/tangleburr.exe

Per run, in a private Xvfb of its own: the game at the default pace and scale, with the software
renderer; once its window shows and the title's hint has gone (7 s), the CPU of the game (the
scheduler's run time of all its threads, /proc/PID/task/*/schedstat, to the nanosecond; utime +
stime in clock ticks where the kernel keeps no schedstat) and its wakes (voluntary context
switches of all its threads, /proc/PID/task/*/status) over --seconds, as a share of one core and as
wakes a second. With --wine PREFIX the binary is the Windows program, run under Wine in that
prefix (tools/windows/wine_run.sh; its process is the one measured, not the wineserver's). Not a
test: nothing here passes or fails.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "live"))
import live_x11 as live  # noqa: E402

CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """The time on a CPU of every thread of `pid`: the scheduler's own count, to the
    nanosecond, where the kernel keeps it; else utime + stime, in clock ticks."""
    try:
        total = 0
        for thread in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{thread}/schedstat") as file:
                total += int(file.read().split()[0])
        return total / 1e9
    except (OSError, ValueError, IndexError):
        with open(f"/proc/{pid}/stat") as file:
            fields = file.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICK


def voluntary_switches(pid):
    total = 0
    for thread in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{thread}/status") as file:
            for line in file:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def one_run(binary, seconds):
    with live.Xvfb() as xvfb:
        game = live.LiveGame(binary, xvfb.display, [])
        try:
            game.find_window()
            time.sleep(7.0)  # past the title's hint, which goes after 6 s
            pid = game.process.pid
            cpu = cpu_seconds(pid)
            wakes = voluntary_switches(pid)
            start = time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - start
            if not game.running():
                raise live.HarnessError(f"the game ended: {game.stderr()!r}")
            return (100.0 * (cpu_seconds(pid) - cpu) / elapsed,
                    (voluntary_switches(pid) - wakes) / elapsed)
        finally:
            game.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "tangleburr"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--wine", metavar="PREFIX", help="the binary is a .exe run under Wine")
    options = parser.parse_args()
    missing = live.missing_tools()
    if missing:
        sys.exit(f"measure_title_wait: missing {', '.join(missing)}")
    binary = os.path.abspath(options.binary)
    folder = tempfile.TemporaryDirectory(prefix="measure_title_wait.")
    if options.wine:
        run = os.path.join(HERE, "windows", "wine_run.sh")
        launcher = os.path.join(folder.name, "tangleburr")
        with open(launcher, "w") as file:
            file.write(f'#!/bin/sh\nexec "{run}" "{os.path.abspath(options.wine)}" "{binary}" "$@"\n')
        os.chmod(launcher, 0o755)
        binary = launcher
    runs = []
    for number in range(options.runs):
        runs.append(one_run(binary, options.seconds))
        print(f"  run {number + 1}: CPU {runs[-1][0]:.2f} %, {runs[-1][1]:.0f} wakes/s",
              file=sys.stderr)
    print(f"title wait{' under Wine' if options.wine else ''}, software renderer, default window, {options.seconds:.0f} s samples, "
          f"{options.runs} runs: CPU median {statistics.median(r[0] for r in runs):.2f} % "
          f"(min {min(r[0] for r in runs):.2f}, max {max(r[0] for r in runs):.2f}), "
          f"wakes median {statistics.median(r[1] for r in runs):.0f}/s")


if __name__ == "__main__":
    main()

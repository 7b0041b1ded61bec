#!/usr/bin/env python3
"""Replays expected runs (tests/expected/cases.txt) with the Windows program under Wine and
compares the trace and the screenshot with the committed ones byte for byte.

    expected_cases.py --run WINE_RUN --prefix PREFIX --program TANGLEBURR.EXE [--tick-zero]
                      [CASE]...

With --tick-zero, each case's demo is played with --stop-at 0 instead, and compared with what the
Windows program writes for the demo cut with `end 1` (its title keys kept): tick 0 is the moment
right before the first tick. Every case when none is named. Exit 0 when all match, 1 otherwise.
"""

import argparse
import os
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXPECTED = os.path.join(SOURCE, "tests", "expected")


def cases():
    with open(os.path.join(EXPECTED, "cases.txt")) as listing:
        for line in listing:
            words = line.split()
            if words and not words[0].startswith("#"):
                yield words[0], os.path.join(SOURCE, words[1])


def play(arguments, demo, stem, *extra):
    """Plays `demo` headless; returns the trace and the screenshot as bytes, or a problem."""
    trace, picture = stem + ".trace", stem + ".png"
    result = subprocess.run(
        [arguments.run, arguments.prefix, arguments.program, "--playback", demo, "--headless",
         "--trace", trace, "--screenshot", picture, *extra],
        stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if result.returncode != 0:
        return f"exit status {result.returncode}: {result.stderr.decode(errors='replace')}"
    made = {}
    for path, kind in ((trace, "trace"), (picture, "png")):
        with open(path, "rb") as file:
            made[kind] = file.read()
    return made


def compare(made, expected):
    for kind in ("trace", "png"):
        if made[kind] != expected[kind]:
            return (f"the {kind} differs ({len(made[kind])} bytes, {len(expected[kind])} "
                    "expected)")
    return None


def replay(arguments, name, demo, scratch):
    made = play(arguments, demo, os.path.join(scratch, name))
    if isinstance(made, str):
        return made
    expected = {}
    for kind in ("trace", "png"):
        with open(os.path.join(EXPECTED, f"{name}.{kind}"), "rb") as file:
            expected[kind] = file.read()
    return compare(made, expected)


def cut_before_first_tick(demo, path):
    """Writes the demo with its key lines of tick 1 only and `end 1`."""
    with open(demo) as file:
        lines = file.read().splitlines()
    kept = [line for line in lines
            if line.split()[:1] != ["end"]
            and not (line.split()[:1] == ["key"] and int(line.split()[1]) > 1)]
    with open(path, "w", newline="\n") as file:
        file.write("\n".join(kept + ["end 1"]) + "\n")


def tick_zero(arguments, name, demo, scratch):
    cut = os.path.join(scratch, name + "-end1.demo")
    cut_before_first_tick(demo, cut)
    expected = play(arguments, cut, os.path.join(scratch, name + "-end1"))
    if isinstance(expected, str):
        return "the demo cut with end 1: " + expected
    made = play(arguments, demo, os.path.join(scratch, name + "-stop0"), "--stop-at", "0")
    if isinstance(made, str):
        return made
    if b"tick " in made["trace"] or not made["trace"].startswith(b"game 1 "):
        return f"the trace is not the first game's line alone: {made['trace'][:200]!r}"
    return compare(made, expected)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--tick-zero", action="store_true")
    parser.add_argument("names", nargs="*")
    arguments = parser.parse_args()
    known = dict(cases())
    names = arguments.names or list(known)
    failed = 0
    with tempfile.TemporaryDirectory(prefix="tangleburr-windows-expected-") as scratch:
        for name in names:
            if name not in known:
                print(f"{name}: no such case in cases.txt")
                failed += 1
                continue
            if arguments.tick_zero:
                problem = tick_zero(arguments, name, known[name], scratch)
                print(f"{name}: {problem or '--stop-at 0 writes what end 1 does'}")
            else:
                problem = replay(arguments, name, known[name], scratch)
                print(f"{name}: {problem or 'trace and screenshot as expected'}")
            failed += problem is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Replays expected runs (tests/expected/cases.txt) with the Windows program under Wine and
compares the trace and the screenshot with the committed ones byte for byte.

    expected_cases.py --run WINE_RUN --prefix PREFIX --program TANGLEBURR.EXE [CASE]...

Every case when none is named. Exit 0 when all match, 1 otherwise.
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


def replay(arguments, name, demo, scratch):
    trace = os.path.join(scratch, name + ".trace")
    picture = os.path.join(scratch, name + ".png")
    result = subprocess.run(
        [arguments.run, arguments.prefix, arguments.program, "--playback", demo, "--headless",
         "--trace", trace, "--screenshot", picture],
        stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if result.returncode != 0:
        return f"exit status {result.returncode}: {result.stderr.decode(errors='replace')}"
    for made, kind in ((trace, "trace"), (picture, "png")):
        with open(made, "rb") as file:
            seen = file.read()
        with open(os.path.join(EXPECTED, f"{name}.{kind}"), "rb") as file:
            expected = file.read()
        if seen != expected:
            return f"the {kind} differs ({len(seen)} bytes, {len(expected)} expected)"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--program", required=True)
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
            problem = replay(arguments, name, known[name], scratch)
            print(f"{name}: {problem or 'trace and screenshot as expected'}")
            failed += problem is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

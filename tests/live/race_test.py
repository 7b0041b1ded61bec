#!/usr/bin/env python3
"""A race in the live window (--race): the raced run's ghost and split are drawn over the
picture only. The live run's trace, screenshot and recorded demo are those of a headless replay
of that demo, and the window differs from the live run's screen only where the ghost lies and
in the split's corner.

    race_test.py --binary PATH CASE     run one case (exit 0 pass, 1 fail, 77 skipped)
    race_test.py --list                 name the cases

Each case starts its own Xvfb (1280x1024, no window manager). Without Xvfb or xdotool the cases
are skipped, except under CI (CI=true), where a missing tool is a failure. The deadlines only
guard against a hang.
"""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import live_x11 as live  # noqa: E402
from faults_test import Faults, PtyTrace, check_demo_replays, wait_for_ticks  # noqa: E402
from live_test import check, read, run_cli  # noqa: E402

# Straight to the right: the food at tick 12, the wall at tick 140, on row 100.
STRAIGHT = ("TANGLEBURR-DEMO 1\ntime-of-day 68\nkey 1 57\nkey 1 185\n"
            "key 141 1\nkey 141 129\nkey 141 57\nkey 141 185\nend 400\n")
GHOST_ROWS = range(99, 102)  # the straight snake's row, and either rounding at its edges
SPLIT_ROOM = (110, 28)
DOWN = 80  # the split's corner: screen columns and rows left of and above it


def race_ghost(faults):
    """Racing the straight run, the live snake turns down and runs into the bottom wall. In the
    wait after game over the window shows the ghost where the straight run's snake was at that
    game tick, on row 100, and the end's split in the top left corner; everything else is the
    live screen. The trace, the screenshot and the recorded demo are the live run's."""
    session = faults.session
    raced = session.file("straight.demo")
    with open(raced, "w") as file:
        file.write(STRAIGHT)
    record = session.file("live.demo")
    screenshot = session.file("live.png")
    terminal = PtyTrace()
    faults.terminals.append(terminal)
    game = session.start(["--pace", "60", "--scale", "2", "--trace", "-", "--race", raced,
                          "--record", record, "--screenshot", screenshot],
                         stdout=terminal.slave)
    terminal.started()
    window = game.find_window()
    layout = live.Layout(*session.x11.size(window))
    game.key("space")
    wait_for_ticks(game, terminal, 3, "the first ticks")
    # Held until a tick has read it: a tap between two latch reads is lost, as on the PC.
    game.key_down("Down")
    try:
        live.wait_until(lambda: any(t[1] == DOWN for t in terminal.ticks()) or not game.running(),
                        "a tick to read Down")
    finally:
        game.key_up("Down")
    live.wait_until(lambda: any(t[7] == 0 for t in terminal.ticks()) or not game.running(),
                    "the snake to hit the wall")
    check(game.running(), f"the game ended in play: {game.stderr()!r}")
    ticks = terminal.ticks()
    check(ticks[-1][4] > 100, f"the live snake did not turn down: {ticks[-1]}")
    # The live screen as it stands, in the wait after game over: the latch's byte of every tick
    # (the trace's scan codes) replayed headless, up to that wait.
    so_far = "TANGLEBURR-DEMO 1\ntime-of-day 68\nkey 1 57\n" + "".join(
        f"key {t[0]} {t[1]}\n" for t in ticks) + f"end {ticks[-1][0] + 1}\n"
    status, _, error = live.headless_run(session.binary, so_far, session.scratch.name,
                                         "--screenshot", session.file("so-far.png"))
    check(status == 0, f"the headless replay so far: {status} {error}")
    pixels, palette = live.read_indexed_png(session.file("so-far.png"))
    room_x, room_y = SPLIT_ROOM

    def where(wx, wy):
        candidates = layout.screen_candidates(wx, wy) or []
        if candidates and all(x < room_x and y < room_y for x, y in candidates):
            return "split"
        if candidates and any(y in GHOST_ROWS for _, y in candidates):
            return "ghost"
        return None

    def race_faults():
        """What the window shows unlike the live screen beyond the ghost and the split."""
        wrong = live.window_differences(session.x11, window, layout, pixels, palette)
        if wrong and isinstance(wrong[0], str):
            return wrong
        places = [where(wx, wy) for wx, wy, _, _ in wrong]
        faults = [f"unlike the screen at window pixel {wx}, {wy}: {seen} for {expected}"
                  for (wx, wy, seen, expected), place in zip(wrong, places) if place is None]
        for place in ("ghost", "split"):
            if place not in places:
                faults.append(f"no {place} in the window")
        return faults[:10]

    wrong = live.until_no_faults(race_faults)
    check(not wrong, f"{wrong}")
    game.process.send_signal(signal.SIGTERM)
    check(game.wait() == 0, f"SIGTERM in the game-over wait gave {game.process.returncode}")
    check_demo_replays(session, record, terminal.finish())
    check(read_bytes(screenshot) == read_bytes(session.file("so-far.png")),
          "the live screenshot is not the headless replay's")


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


CASES = {"race_ghost": race_ghost}


def main():
    return run_cli(__doc__.splitlines()[0], CASES, fixture=Faults)


if __name__ == "__main__":
    sys.exit(main())

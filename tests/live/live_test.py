#!/usr/bin/env python3
"""End-to-end tests of the live game: a real X server (Xvfb), real key events (xdotool), the
window's pixels read back.

    live_test.py --binary PATH CASE     run one case (exit 0 pass, 1 fail, 77 skipped)
    live_test.py --list                 name the cases

Each case starts its own Xvfb and stops it at the end, pass or fail. Without Xvfb or xdotool
the cases are skipped, except under CI (CI=true), where a missing tool is a failure.
"""

import argparse
import contextlib
import os
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import live_x11 as live  # noqa: E402

SKIPPED = 77

# A time of day whose food and obstacles all lie away from the snake's way in these tests:
# from its start at (150, 100) right, up and left within x 80..230, y 25..108.
CLEAR_WAY = "4300"
COMMON = ["--pace", "60", "--time-of-day", CLEAR_WAY]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Session:
    """One Xvfb, one connection to it, and the games started in it; all stopped at the end."""

    def __init__(self, binary):
        self.binary = binary
        self.xvfb = live.Xvfb()
        self.x11 = live.X11(self.xvfb.display)
        self.games = []
        self.scratch = tempfile.TemporaryDirectory(prefix="tangleburr-live-test-")

    def file(self, name):
        return os.path.join(self.scratch.name, name)

    def start(self, arguments, **options):
        game = live.LiveGame(self.binary, self.xvfb.display, arguments, **options)
        self.games.append(game)
        return game

    def open_title(self, game):
        """Waits for the window and its title screen; returns the window's layout."""
        window = game.find_window()
        size = self.x11.size(window)
        check(size is not None, "the window vanished right after it appeared")
        layout = live.Layout(*size)
        live.wait_until(lambda: live.title_shown(self.x11, window, layout) or not game.running(),
                        "the title in colour 5")
        check(game.running(), f"the game ended on the title screen: {game.stderr()!r}")
        return layout

    def start_play(self, game, layout):
        game.key("space")
        live.wait_until(lambda: live.title_gone(self.x11, game.window, layout)
                        or not game.running(), "the title screen to be cleared")
        check(game.running(), f"the game ended at the start of play: {game.stderr()!r}")

    def steer(self, game, layout, key, region):
        """Holds an arrow key until the snake shows up in `region` (screen pixels x0, y0, x1,
        y1, empty until the turn has been made), then lets it go."""
        game.key_down(key)
        try:
            live.wait_until(lambda: live.lit(self.x11, game.window, layout, *region)
                            or not game.running(), f"the snake to turn with {key}")
        finally:
            game.key_up(key)
        check(game.running(), f"the game ended while steering: {game.stderr()!r}")

    def steer_to(self, game, terminal, key, scan, heading):
        """Holds an arrow key until the trace (--trace - on `terminal`, a faults_test.PtyTrace)
        shows a tick that read its scan code and heads `heading`, then lets it go."""
        game.key_down(key)
        try:
            live.wait_until(lambda: any(t[1] == scan and t[2] == heading
                                        for t in terminal.ticks()) or not game.running(),
                            f"a tick to read {key} ({scan}) and head {heading}")
        finally:
            game.key_up(key)
        check(game.running(), f"the game ended while steering: {game.stderr()!r}")

    def end_with_escape(self, game):
        game.key_down("Escape")  # held until the game is gone: a tick must read it
        try:
            return game.wait()
        finally:
            game.key_up("Escape")

    def close(self):
        for game in self.games:
            game.stop()
        self.x11.close()
        self.xvfb.stop()
        self.scratch.cleanup()


def read(path):
    with open(path) as file:
        return file.read()


def check_replay(session, record, trace):
    """The demo written by --record replays headless to the trace of the live run."""
    check(os.path.exists(record), "--record wrote no demo")
    status, replayed, error = live.headless_run(session.binary, read(record), session.scratch.name)
    check(status == 0,
          f"the recorded demo replays with status {status}: {error.strip()}")
    live_trace = read(trace)
    check(replayed == live_trace,
          "the headless replay of the recorded demo differs from the live trace:\n"
          f"demo:\n{read(record)}\nfirst differing line: {first_difference(live_trace, replayed)}")


def first_difference(a, b):
    for number, (left, right) in enumerate(zip(a.splitlines(), b.splitlines()), 1):
        if left != right:
            return f"line {number}: live {left!r}, replay {right!r}"
    return f"one trace is a prefix of the other ({len(a.splitlines())} / {len(b.splitlines())})"


# --- the cases -------------------------------------------------------------------------------


def headless_title_screen(session):
    """The title screen as the headless build draws it: its colour indices and palette."""
    expected_png = session.file("title.png")
    demo = "TANGLEBURR-DEMO 1\ntime-of-day " + CLEAR_WAY + "\n"  # ends in the title wait
    status, _, error = live.headless_run(session.binary, demo, session.scratch.name,
                                         "--screenshot", expected_png)
    check(status == 0, f"headless title screenshot failed: {error}")
    return live.read_indexed_png(expected_png)


def title_screen(renderer, scale):
    """The window shows the screen at 4:3: the title and maker lines in colour 5 at their cells,
    every other pixel as the headless build draws it."""

    def run(session):
        pixels, palette = headless_title_screen(session)
        check(palette[5] == live.MAGENTA, f"colour 5 is {palette[5]}")

        arguments = COMMON + (["--scale", str(scale)] if scale else [])
        game = session.start(arguments, renderer=renderer)
        layout = session.open_title(game)
        if scale:
            expected_size = (320 * scale, 240 * scale)
            check(layout.window == expected_size,
                  f"--scale {scale} opened a {layout.window} window, not {expected_size}")
        game.clear_overlay()
        shown = []

        def differences():
            shown[:] = [session.x11.grab(game.window)]
            if shown[0] is None:
                return ["the window vanished"]
            return live.compare_with_screen(shown[0], layout, pixels, palette)

        wrong = live.until_no_faults(differences)
        picture = shown[0]
        check(picture is not None, "the window vanished")

        magenta = lambda rgb: rgb == live.MAGENTA  # noqa: E731
        lines = {10: range(15, 25), 12: range(10, 30)}  # TANGLEBURR, HOLLYFERNDALETRONICS
        wrong_cells = []
        for row in range(8, 15):
            for column in range(1, 41):
                expected = column in lines.get(row, ())
                x, y, w, h = layout.cell_rect(row, column)
                if live.any_colour(picture, (x, y, w, h), magenta) != expected:
                    wrong_cells.append((row, column, expected))
        check(not wrong_cells, "cells with colour 5 where none belongs or without it where the "
              f"text is (row, column, expected): {wrong_cells[:12]}")

        check(not wrong, f"{len(wrong)} window pixels differ from the screen, first ones "
              f"(x, y, seen, expected): {wrong[:5]}")
        check(game.running(), "the game ended on its own on the title screen")

    return run


def play_steer_escape_record(session):
    """Standard input /dev/null is the console: a key starts play, the arrows steer, Escape in
    play ends the run with status 0, and the recorded demo replays to the same trace. Each key
    is held until the trace shows a tick that read it; the slow pace leaves the snake seconds on
    its clear way between two turns, for a machine too busy to run the test promptly."""
    from faults_test import PtyTrace  # noqa: PLC0415

    trace, record = session.file("live.trace"), session.file("live.demo")
    terminal = PtyTrace()
    try:
        game = session.start(["--pace", "15", "--time-of-day", CLEAR_WAY, "--scale", "2",
                              "--trace", "-", "--record", record], stdout=terminal.slave)
        terminal.started()
        layout = session.open_title(game)
        session.start_play(game, layout)
        session.steer_to(game, terminal, "Up", 72, 1)
        session.steer_to(game, terminal, "Left", 75, 4)
        status = session.end_with_escape(game)
        with open(trace, "w") as file:
            file.write(terminal.finish())
    finally:
        terminal.close()
    check(status == 0, f"Escape in play ended the run with status {status}: {game.stderr()!r}")

    ticks = live.parse_ticks(read(trace))
    check(ticks, "the trace has no tick lines")
    check(all(alive == 1 for *_, alive, _, _ in ticks), "the snake died on its clear way")
    check(ticks[0][2] == 2, f"the first tick heads {ticks[0][2]}, not right (2)")
    up = next((i for i, t in enumerate(ticks) if t[1] == 72 and t[2] == 1), None)
    check(up is not None, "no tick read Up (72) and turned up (1)")
    left = next((i for i, t in enumerate(ticks) if i > up and t[1] == 75 and t[2] == 4), None)
    check(left is not None, "no tick after the turn up read Left (75) and turned left (4)")
    check(all(t[2] == 1 for t in ticks[up:left]), "the snake left its way up before Left")
    turned_at = ticks[up][3]
    check(ticks[left][4] < 100 and ticks[-1][3] < turned_at,
          f"the head did not go the way it was steered: {ticks[up]} .. {ticks[-1]}")
    check_replay(session, record, trace)


def window_closed(phase):
    """The close button (WM_DELETE_WINDOW) ends the run with status 0, and the recorded demo
    replays to the same trace."""

    def run(session):
        trace, record = session.file("live.trace"), session.file("live.demo")
        game = session.start(COMMON + ["--scale", "2", "--trace", trace, "--record", record])
        layout = session.open_title(game)
        if phase == "play":
            session.start_play(game, layout)
            live.wait_until(lambda: live.lit(session.x11, game.window, layout, 152, 99, 230, 102),
                            "the snake to move")
        session.x11.request_close(game.window)
        status = game.wait()
        check(status == 0, f"closing the window in {phase} gave status {status}: "
              f"{game.stderr()!r}")
        if phase == "play":
            check(live.parse_ticks(read(trace)), "no tick ran before the close")
        check_replay(session, record, trace)

    return run


def empty_standard_input(session):
    """An empty file on standard input ends the run at the first tick, with status 0."""
    empty = session.file("empty")
    open(empty, "w").close()
    trace = session.file("live.trace")
    game = session.start(COMMON + ["--scale", "2", "--trace", trace], stdin=open(empty, "rb"))
    session.open_title(game)
    game.key("space")
    status = game.wait()
    check(status == 0, f"the end of standard input gave status {status}: {game.stderr()!r}")
    lines = read(trace).splitlines()
    check(len(lines) == 1 and lines[0].startswith("game 1 "),
          f"expected only the game line, the trace holds {lines[:3]}")


def signals(session):
    """SIGINT changes nothing, on the title screen or in play; SIGTERM ends the run with status
    0 and a complete demo."""
    trace, record = session.file("live.trace"), session.file("live.demo")
    game = session.start(COMMON + ["--scale", "2", "--trace", trace, "--record", record])
    layout = session.open_title(game)
    game.send_signal(signal.SIGINT)
    session.start_play(game, layout)  # still there, still listening
    game.send_signal(signal.SIGINT)
    session.steer(game, layout, "Up", (150, 40, 240, 99))
    check(game.running(), "SIGINT ended the game")
    game.send_signal(signal.SIGTERM)
    status = game.wait(deadline=10)
    check(status == 0, f"SIGTERM gave status {status}: {game.stderr()!r}")
    check(any(t[1] == 72 and t[2] == 1 for t in live.parse_ticks(read(trace))),
          "the turn made after SIGINT is not in the trace")
    check_replay(session, record, trace)


def windowed_playback(session):
    """A demo watched in the window at the pace: keys that are not the viewer's and a redirected
    standard input change nothing, End goes to the run's end at once and the window stays there
    until Escape (status 0), and the trace is the headless replay's."""
    demo_text = ("TANGLEBURR-DEMO 1\ntime-of-day " + CLEAR_WAY + "\n"
                 "key 1 57\nkey 1 185\nkey 40 72\nkey 41 200\nkey 70 75\nkey 71 203\nend 160\n")
    demo, trace = session.file("watched.demo"), session.file("watched.trace")
    with open(demo, "w") as file:
        file.write(demo_text)
    empty = session.file("empty")
    open(empty, "w").close()
    game = session.start(["--pace", "60", "--scale", "2", "--playback", demo, "--trace", trace],
                         stdin=open(empty, "rb"))
    game.find_window()
    for _ in range(20):
        game.key("a", "Tab")
    check(game.running(), f"the playback ended while keys were typed: {game.stderr()!r}")
    game.key("End")
    time.sleep(0.5)
    check(game.running(), f"the watching ended at the run's end: {game.stderr()!r}")
    game.key("Escape")
    status = game.wait()
    check(status == 0, f"the playback ended with status {status}: {game.stderr()!r}")
    status, replayed, error = live.headless_run(session.binary, demo_text, session.scratch.name)
    check(status == 0, f"the headless replay failed: {error.strip()}")
    watched = read(trace)
    ticks = live.parse_ticks(watched)
    check(len(ticks) == 159 and all(t[7] == 1 for t in ticks),
          f"the playback ran {len(ticks)} ticks, not the demo's 159 on a clear way")
    check(watched == replayed, "the windowed playback's trace differs from the headless one: "
          f"{first_difference(watched, replayed)}")


def no_display(binary):
    """Without an X server the screen cannot be opened: one line of error and status 1."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    try:
        result = subprocess.run([binary, "--pace", "60"], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, env=environment, timeout=15)
    except subprocess.TimeoutExpired as expired:
        raise Failure("without a display the game kept running (an invisible video driver?); "
                      f"it said {expired.stderr!r}") from None
    prefix = ("tangleburr: Illegal function call: cannot open the 320x200 256-colour screen: ")
    lines = result.stderr.splitlines()
    check(result.returncode == 1, f"status {result.returncode}, not 1; stderr {result.stderr!r}")
    # Libraries probed on the way (libwayland) may print lines of their own before it.
    ours = [line for line in lines if line.startswith("tangleburr:")]
    check(len(ours) == 1 and lines[-1] == ours[0] and ours[0].startswith(prefix)
          and len(ours[0]) > len(prefix), f"unexpected message {result.stderr!r}")
    check("no X11 or Wayland display was found (DISPLAY is not set)" in ours[0]
          and "the system said: " in ours[0], f"the message does not say it plainly: {ours[0]!r}")
    check(result.stdout == "", f"unexpected output {result.stdout!r}")


CASES = {
    "title_software_scale2": title_screen("software", 2),
    "title_opengl_scale2": title_screen("opengl", 2),
    "title_software_default_size": title_screen("software", None),
    "play_steer_escape_record": play_steer_escape_record,
    "close_on_title": window_closed("title"),
    "close_in_play": window_closed("play"),
    "empty_standard_input": empty_standard_input,
    "signals": signals,
    "windowed_playback": windowed_playback,
}
WITHOUT_X = {"no_display": no_display}


def run_cli(description, cases, without_x=None, fixture=None):
    """The command line of a live test script: runs one case and returns its exit status.

    `cases` take the fixture made from a Session (the Session itself by default), `without_x`
    cases take the binary's path and need no X server."""
    without_x = without_x or {}
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--binary")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(list(cases) + list(without_x)))
        return 0
    if options.case not in cases and options.case not in without_x:
        parser.error(f"unknown case {options.case!r}")
    if not options.binary or not os.access(options.binary, os.X_OK):
        parser.error("--binary must name the tangleburr executable")
    binary = os.path.abspath(options.binary)
    try:
        if options.case in without_x:
            without_x[options.case](binary)
        else:
            missing = live.missing_tools()
            if missing:
                in_ci = os.environ.get("CI", "").lower() in ("true", "1", "yes")
                print(f"missing {', '.join(missing)}" + (" (required under CI)" if in_ci else
                                                        ": skipped"))
                return 1 if in_ci else SKIPPED
            session = Session(binary)
            try:
                target = fixture(session) if fixture else session
                try:
                    cases[options.case](target)
                finally:
                    if target is not session:
                        target.close()
            finally:
                session.close()
    except (Failure, live.HarnessError) as problem:
        print(f"FAIL {options.case}: {problem}")
        return 1
    except Exception:  # noqa: BLE001 - a harness fault is a failure too, with its trace
        traceback.print_exc()
        return 1
    print(f"ok {options.case}")
    return 0


def main():
    return run_cli(__doc__.splitlines()[0], CASES, WITHOUT_X)


if __name__ == "__main__":
    sys.exit(main())

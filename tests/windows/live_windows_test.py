#!/usr/bin/env python3
"""The Windows program in a window, under Wine in a private Xvfb: the title screen pixel-exact,
the arrows steering, Escape in play ending the run with status 0, and the demo it recorded
replaying to the live run's trace with the Windows program and with the Linux one.

    live_windows_test.py --run WINE_RUN --prefix PREFIX --program TANGLEBURR.EXE
                         [--linux-program TANGLEBURR] [--case CASE]

With --case, one case of the Linux live tests (tests/live/live_test.py or comfort_test.py)
instead, played by the Windows program; the trace those read as it is written comes through a
pipe, where on Linux it comes through a terminal (which Wine would render as a console screen).

Exit 0 pass, 1 fail, 77 skipped (no Xvfb or xdotool; or, after the rest has passed, no built
Linux program named for the replay: a line says which), except under CI, where that fails.
Drives the game with the Linux live tests' harness (tests/live).
"""

import argparse
import glob
import os
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "live"))
import comfort_test  # noqa: E402
import faults_test  # noqa: E402
import live_test  # noqa: E402
import live_x11 as live  # noqa: E402

SKIPPED = 77


def launcher(folder, run, prefix, program):
    """A command that starts the Windows program under Wine, for the harness to start as the
    program itself."""
    path = os.path.join(folder, "tangleburr")
    with open(path, "w") as file:
        file.write(f'#!/bin/sh\nexec "{run}" "{prefix}" "{program}" "$@"\n')
    os.chmod(path, 0o755)
    return path


class PipeTrace(faults_test.PtyTrace):
    """The game's standard output on a pipe, read by a thread as the terminal is on Linux."""

    def __init__(self):  # noqa: super-init-not-called: a pipe in place of the terminal
        self._master, self.slave = os.pipe()
        self._chunks = []
        self._lock = faults_test.threading.Lock()
        self._thread = faults_test.threading.Thread(target=self._read, daemon=True)
        self._thread.start()


def forget_settings(prefix):
    """Each run starts from a settings file that remembers nothing, in the prefix's own
    %APPDATA% (which Wine sets, whatever the environment says)."""
    for folder in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming")):
        os.makedirs(os.path.join(folder, "tangleburr"), exist_ok=True)
        with open(os.path.join(folder, "tangleburr", "settings"), "w") as file:
            file.write("# nothing remembered\n")


def play(session, linux_program):
    live_test.title_screen("software", 2)(session)  # pixel-exact, in a first run
    for game in session.games:
        game.stop()
    trace, record = session.file("live.trace"), session.file("live.demo")
    game = session.start(live_test.COMMON + ["--scale", "2", "--trace", trace, "--record", record])
    layout = session.open_title(game)
    session.start_play(game, layout)
    session.steer(game, layout, "Up", (150, 40, 240, 99))
    session.steer(game, layout, "Left", (100, 30, 150, 99))
    status = session.end_with_escape(game)
    live_test.check(status == 0,
                    f"Escape in play ended the run with status {status}: {game.stderr()!r}")
    ticks = live.parse_ticks(live_test.read(trace))
    live_test.check(any(t[1] == 72 and t[2] == 1 for t in ticks), "no tick read Up and turned up")
    live_test.check(any(t[1] == 75 and t[2] == 4 for t in ticks),
                    "no tick read Left and turned left; the run's demo:\n" + live_test.read(record))
    live_test.check_replay(session, record, trace)  # by the Windows program
    if linux_program:
        status, replayed, error = live.headless_run(linux_program, live_test.read(record),
                                                    session.scratch.name)
        live_test.check(status == 0, f"the Linux program replays with status {status}: {error}")
        live_test.check(replayed == live_test.read(trace),
                        "the Linux program's replay differs from the Windows live trace: " +
                        live_test.first_difference(live_test.read(trace), replayed))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--linux-program")
    parser.add_argument("--case", choices=sorted(set(live_test.CASES) | set(comfort_test.CASES)))
    arguments = parser.parse_args()
    linux_missing = None
    if not arguments.linux_program:
        linux_missing = ("none is named (configure build/windows with "
                         "-DTANGLEBURR_LINUX_PROGRAM=build/test/tangleburr, as ./dev.sh does)")
    elif not os.access(arguments.linux_program, os.X_OK):
        linux_missing = (f"{arguments.linux_program} is not built (./dev.sh test, or cmake "
                         "--build on its build folder, builds it)")
        arguments.linux_program = None
    missing = live.missing_tools()
    if missing:
        print(f"missing {', '.join(missing)}")
        return 1 if os.environ.get("CI") == "true" else SKIPPED
    with tempfile.TemporaryDirectory(prefix="tangleburr-windows-live-") as folder:
        forget_settings(arguments.prefix)
        session = live_test.Session(launcher(folder, arguments.run, arguments.prefix,
                                             arguments.program))
        try:
            if arguments.case in live_test.CASES:
                live_test.CASES[arguments.case](session)
                print(f"{arguments.case}: as on Linux")
                return 0
            if arguments.case:
                faults_test.PtyTrace = PipeTrace
                fixture = faults_test.Faults(session)
                try:
                    comfort_test.CASES[arguments.case](fixture)
                finally:
                    fixture.close()
                print(f"{arguments.case}: as on Linux")
                return 0
            play(session, arguments.linux_program)
        except (live_test.Failure, live.HarnessError) as failure:
            print(f"FAIL: {failure}")
            return 1
        except Exception:  # noqa: BLE001
            traceback.print_exc()
            return 1
        finally:
            session.close()
    print("title pixel-exact, steered, Escape ended it, the demo replays on Windows" +
          (" and Linux" if arguments.linux_program else ""))
    if not arguments.linux_program:
        # Under CI the Linux replay is part of the test; by hand the rest still counts.
        print(f"the Linux program's replay is left out: {linux_missing}")
        return 1 if os.environ.get("CI") == "true" else SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The live game when things go wrong around it: signals in every phase, the X server dying,
standard input a pipe or closed, outputs that cannot be written.

    faults_test.py --binary PATH CASE     run one case (exit 0 pass, 1 fail, 77 skipped)
    faults_test.py --list                 name the cases

Each case starts its own Xvfb. Without Xvfb or xdotool the cases are skipped, except under CI
(CI=true), where a missing tool is a failure. The deadlines only guard against a hang; the times
seen are printed, not judged (tools/measure_live.py measures them).
"""

import contextlib
import ctypes
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import live_x11 as live  # noqa: E402
from live_test import COMMON, Failure, check, first_difference, read, run_cli  # noqa: E402

EXIT_DEADLINE = 5.0  # seconds a signal or a lost display may take to end the run
F_SETPIPE_SZ = 1031  # fcntl: the capacity of a pipe


class PtyTrace:
    """The game's standard output on a pseudo-terminal, so that the trace (--trace -) arrives
    line by line as it is written; read by a thread."""

    def __init__(self):
        self._master, self.slave = os.openpty()
        tty.setraw(self.slave)  # no line-end translation: the bytes as written
        self._chunks = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:  # EIO: the game, the last holder of the terminal, has ended
                return
            if not chunk:
                return
            with self._lock:
                self._chunks.append(chunk)

    def started(self):
        """Call once the game holds the terminal: the harness lets its own end go."""
        os.close(self.slave)
        self.slave = None

    def text(self):
        with self._lock:
            return b"".join(self._chunks).decode(errors="replace")

    def ticks(self):
        return live.parse_ticks(self.text())

    def finish(self, deadline=5.0):
        """The whole trace, once the game has ended and its terminal has been read out."""
        self._thread.join(deadline)
        check(not self._thread.is_alive(), "the trace's terminal stayed open after the exit")
        return self.text()

    def close(self):
        for fd in (self.slave, self._master):
            if fd is not None:
                with contextlib.suppress(OSError):
                    os.close(fd)


class Faults:
    """A Session plus terminals for live traces, all closed at the end."""

    def __init__(self, session):
        self.session = session
        self.terminals = []

    def start(self, arguments, close_stdin=False, **options):
        """Starts the game with --trace - on a fresh terminal; returns (game, terminal). With
        close_stdin a shell closes descriptor 0 and then becomes the game."""
        terminal = PtyTrace()
        self.terminals.append(terminal)
        full = COMMON + ["--scale", "2", "--trace", "-"] + list(arguments)
        session = self.session
        if close_stdin:
            game = live.LiveGame("/bin/sh", session.xvfb.display,
                                 ["-c", 'exec "$0" "$@" 0<&-', session.binary] + full,
                                 stdout=terminal.slave, **options)
            session.games.append(game)
        else:
            game = session.start(full, stdout=terminal.slave, **options)
        terminal.started()
        return game, terminal

    def close(self):
        for terminal in self.terminals:
            terminal.close()


def windows_named_tangleburr(display):
    environment = dict(os.environ, DISPLAY=display)
    found = subprocess.run(["xdotool", "search", "--name", "^TANGLEBURR$"], env=environment,
                           capture_output=True, text=True, timeout=10)
    return found.stdout.split()


def wait_for_ticks(game, terminal, count, what):
    live.wait_until(lambda: len(terminal.ticks()) >= count or not game.running(), what)
    check(game.running(), f"the game ended while waiting for {what}: {game.stderr()!r}")


def check_demo_replays(session, record, live_trace):
    """The demo written by --record replays headless to the trace the live run wrote."""
    check(os.path.exists(record), "--record wrote no demo")
    status, replayed, error = live.headless_run(session.binary, read(record), session.scratch.name)
    check(status == 0, f"the recorded demo replays with status {status}: {error.strip()}")
    check(replayed == live_trace,
          "the headless replay of the recorded demo differs from the live trace:\n"
          f"demo:\n{read(record)}\nfirst differing line: {first_difference(live_trace, replayed)}")


def still_waiting(game, terminal, seconds=0.3):
    """True when the game is still running after `seconds` and wrote nothing meanwhile."""
    before = terminal.text()
    time.sleep(seconds)
    return game.running() and terminal.text() == before


# --- the cases -------------------------------------------------------------------------------


def signals_every_phase(faults):
    """In the title wait, in play and in the wait after game over: SIGINT changes nothing, and
    then SIGTERM or SIGHUP ends the run at once with status 0, the window gone and a demo that
    replays to the same trace."""
    session = faults.session
    endings = {"title": signal.SIGTERM, "play": signal.SIGHUP, "game over": signal.SIGTERM}
    seen = []
    for phase, ending in endings.items():
        record = session.file(phase.replace(" ", "_") + ".demo")
        game, terminal = faults.start(["--record", record])
        layout = session.open_title(game)
        if phase == "title":
            game.send_signal(signal.SIGINT)
            check(still_waiting(game, terminal), "SIGINT in the title wait ended it or the run")
            check(live.title_shown(session.x11, game.window, layout),
                  "the title is gone after SIGINT")
        elif phase == "play":
            session.start_play(game, layout)
            wait_for_ticks(game, terminal, 3, "the first ticks")
            game.send_signal(signal.SIGINT)
            ticks = len(terminal.ticks())
            wait_for_ticks(game, terminal, ticks + 20, "play to go on after SIGINT")
            session.steer(game, layout, "Up", (150, 40, 240, 99))  # a key still steers
            check(any(t[1] == 72 and t[2] == 1 for t in terminal.ticks()),
                  "the turn made after SIGINT is not in the trace")
        else:
            session.start_play(game, layout)
            game.key_down("Up")  # held: up into the wall
            try:
                live.wait_until(lambda: any(t[7] == 0 for t in terminal.ticks())
                                or not game.running(), "the snake to hit the wall")
            finally:
                game.key_up("Up")
            time.sleep(0.2)  # the last tick's pause, then the game-over line and its wait
            check(game.running(), f"the game ended at game over: {game.stderr()!r}")
            game.send_signal(signal.SIGINT)
            check(still_waiting(game, terminal), "SIGINT ended the wait after game over")

        sent = time.monotonic()
        game.send_signal(ending)
        status = game.wait(deadline=EXIT_DEADLINE)
        took = time.monotonic() - sent
        seen.append(f"{phase}: {signal.Signals(ending).name} to exit {1000 * took:.0f} ms")
        check(status == 0, f"{signal.Signals(ending).name} in the {phase} gave status {status}: "
              f"{game.stderr()!r}")
        check("tangleburr:" not in game.stderr(), f"unexpected message: {game.stderr()!r}")
        check(not windows_named_tangleburr(session.xvfb.display),
              f"a TANGLEBURR window is left after the exit in the {phase}")
        check_demo_replays(session, record, terminal.finish())
    print("; ".join(seen))


def x_server_dies(faults):
    """The X server killed under the running game: a message, status 1, no hang."""
    session = faults.session
    game, terminal = faults.start([])
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 3, "the first ticks")
    session.x11.close()  # the harness's own connection would die with the server too
    killed = time.monotonic()
    session.xvfb.kill()
    check(not session.xvfb.leftovers(),
          f"the killed X server's files are left: {session.xvfb.leftovers()}")
    status = game.wait(deadline=EXIT_DEADLINE)
    print(f"X server killed to exit {1000 * (time.monotonic() - killed):.0f} ms")
    message = game.stderr()
    check(status == 1, f"the lost display gave status {status}: {message!r}")
    ours = [line for line in message.splitlines() if line.startswith("tangleburr:")]
    check(ours == ["tangleburr: lost the display connection"], f"unexpected message {message!r}")


def x_server_dies_with_outputs(faults):
    """A run whose X server dies leaves no half-written temporary files beside its outputs, and
    its demo is kept, as it is however else the run ends."""
    session = faults.session
    folder = session.file("outputs")
    os.mkdir(folder)
    record, trace = os.path.join(folder, "run.demo"), os.path.join(folder, "run.trace")
    game = session.start(COMMON + ["--scale", "2", "--record", record, "--trace", trace])
    layout = session.open_title(game)
    session.start_play(game, layout)
    live.wait_until(lambda: live.lit(session.x11, game.window, layout, 152, 99, 230, 102),
                    "the snake to move")
    session.x11.close()
    session.xvfb.kill()
    status = game.wait(deadline=EXIT_DEADLINE)
    check(status == 1, f"the lost display gave status {status}: {game.stderr()!r}")
    left = sorted(os.listdir(folder))
    check(not [name for name in left if name.startswith(".")],
          f"temporary files left beside the outputs: {left}")
    check(os.path.exists(record), f"the demo was not kept (the folder holds {left})")
    status, _, error = live.headless_run(session.binary, read(record), session.scratch.name)
    check(status == 0, f"the kept demo replays with status {status}: {error.strip()}")


def stdin_pipe(faults):
    """Standard input a pipe: each tick takes one byte, waiting for it; the writer's end closed
    ends the run with status 0 at the tick that finds nothing, which writes no tick line. A
    writer gone during the title wait ends the run at the first tick."""
    session = faults.session
    written = 30
    reader, writer = os.pipe()
    os.write(writer, bytes(range(97, 97 + written)))
    game, terminal = faults.start([], stdin=os.fdopen(reader, "rb"))
    try:
        layout = session.open_title(game)
        session.start_play(game, layout)
        wait_for_ticks(game, terminal, written, f"{written} ticks")
        check(still_waiting(game, terminal),
              "with the pipe empty but open the game did not wait for its next byte")
    finally:
        os.close(writer)
    status = game.wait()
    check(status == 0, f"the end of the pipe gave status {status}: {game.stderr()!r}")
    ticks = live.parse_ticks(terminal.finish())
    check(len(ticks) == written, f"{len(ticks)} tick lines for {written} bytes")
    check(all(t[7] == 1 for t in ticks), "the snake died on its clear way")

    reader, writer = os.pipe()
    game, terminal = faults.start([], stdin=os.fdopen(reader, "rb"))
    layout = session.open_title(game)
    os.close(writer)
    check(still_waiting(game, terminal), "the writer's end closed ended the title wait")
    game.key("space")
    status = game.wait()
    check(status == 0, f"the end of the pipe gave status {status}: {game.stderr()!r}")
    lines = terminal.finish().splitlines()
    check(len(lines) == 1 and lines[0].startswith("game 1 "),
          f"expected only the game line, the trace holds {lines[:3]}")


def closed_stdin(with_record):
    """Started with standard input closed, the game reads the keyboard as on a console: a key
    starts play, Escape ends it with status 0. With --record the output file must not be taken
    for standard input (it may get descriptor 0)."""

    def run(faults):
        session = faults.session
        record = session.file("closed.demo")
        extra = ["--record", record] if with_record else []
        game, terminal = faults.start(extra, close_stdin=True)
        layout = session.open_title(game)
        session.start_play(game, layout)
        wait_for_ticks(game, terminal, 30, "30 ticks of play")
        status = session.end_with_escape(game)
        check(status == 0, f"Escape gave status {status}: {game.stderr()!r}")
        text = terminal.finish()
        check(len(live.parse_ticks(text)) >= 30, "the trace lost ticks")
        if with_record:
            check_demo_replays(session, record, text)

    return run


def unwritable_outputs_live(faults):
    """A trace that cannot be written is reported before any window opens: status 1, the path
    named, nothing left behind. A demo written to a full device fails at the end of the run."""
    session = faults.session
    folder = session.file("read-only")
    os.mkdir(folder)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "none", folder],
                             capture_output=True, text=True).returncode == 0
    if not mounted:
        print("read-only folder sub-case skipped: cannot mount a read-only tmpfs here")
    else:
        try:
            target = os.path.join(folder, "run.trace")
            watcher = WindowWatcher(session.xvfb.display)
            game = session.start(COMMON + ["--trace", target])
            status = game.wait()
            message = game.stderr()
            check(status == 1, f"a trace in a read-only folder gave status {status}: {message!r}")
            check(target in message and message.startswith("tangleburr: "),
                  f"the message does not name {target}: {message!r}")
            check(watcher.created() == 0, "a window was opened before the trace was refused")
            check(os.listdir(folder) == [], f"left in the folder: {os.listdir(folder)}")
            watcher.close()
        finally:
            subprocess.run(["umount", folder], capture_output=True)

    game, terminal = faults.start(["--record", "/dev/full"])
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 3, "the first ticks")
    status = session.end_with_escape(game)
    message = game.stderr()
    check(status == 1, f"--record /dev/full gave status {status}: {message!r}")
    check("/dev/full" in message and "No space left on device" in message,
          f"the message does not name /dev/full and the reason: {message!r}")
    check(live.parse_ticks(terminal.finish()), "the run did not play before the write failed")


def other_signals_in_play(faults):
    """Any other signal that would end the process (SIGQUIT, SIGUSR1, SIGALRM) ends the run as
    SIGTERM does, with status 128 + its number: the demo written, no temporary file left."""
    session = faults.session
    seen = []
    for number in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM):
        name = signal.Signals(number).name
        folder = session.file(name)
        os.mkdir(folder)
        record = os.path.join(folder, "run.demo")
        game, terminal = faults.start(["--record", record])
        layout = session.open_title(game)
        session.start_play(game, layout)
        wait_for_ticks(game, terminal, 3, "the first ticks")
        sent = time.monotonic()
        game.send_signal(number)
        status = game.wait(deadline=EXIT_DEADLINE)
        seen.append(f"{name} to exit {1000 * (time.monotonic() - sent):.0f} ms")
        check(status == 128 + number, f"{name} gave status {status}: {game.stderr()!r}")
        check("tangleburr:" not in game.stderr(), f"unexpected message: {game.stderr()!r}")
        left = sorted(os.listdir(folder))
        check(left == ["run.demo"], f"{name}: the folder holds {left}")
        check_demo_replays(session, record, terminal.finish())
    print("; ".join(seen))


def window_destroyed(faults):
    """Another client destroys the window (xdotool windowclose): the X server's error ends the run
    like a lost display, with one line and status 1, and the outputs are written."""
    session = faults.session
    folder = session.file("outputs")
    os.mkdir(folder)
    record, shot = os.path.join(folder, "run.demo"), os.path.join(folder, "shot.png")
    game, terminal = faults.start(["--record", record, "--screenshot", shot])
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 3, "the first ticks")
    game.xdotool("windowclose", str(game.window))
    status = game.wait(deadline=EXIT_DEADLINE)
    message = game.stderr()
    check(status == 1, f"the destroyed window gave status {status}: {message!r}")
    ours = [line for line in message.splitlines() if line.startswith("tangleburr:")]
    check(len(ours) == 1 and ours[0].startswith("tangleburr: lost the window")
          and "X Error" not in message and "opcode" not in message,
          f"not one line of ours: {message!r}")
    check(sorted(os.listdir(folder)) == ["run.demo", "shot.png"],
          f"the folder holds {sorted(os.listdir(folder))}")
    check_demo_replays(session, record, terminal.finish())


def x_server_stopped(faults):
    """The X server stopped (SIGSTOP), not gone: calls into it block for good. SIGTERM still ends
    the run within a moment, with status 0 and the demo written."""
    session = faults.session
    folder = session.file("outputs")
    os.mkdir(folder)
    record = os.path.join(folder, "run.demo")
    game, terminal = faults.start(["--record", record])
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 3, "the first ticks")
    session.x11.close()
    session.xvfb.process.send_signal(signal.SIGSTOP)
    try:
        time.sleep(0.3)  # the game is held in its next call to the server
        sent = time.monotonic()
        game.send_signal(signal.SIGTERM)
        status = game.wait(deadline=EXIT_DEADLINE)
        print(f"SIGTERM to exit {1000 * (time.monotonic() - sent):.0f} ms")
    finally:
        session.xvfb.process.send_signal(signal.SIGCONT)
    check(status == 0, f"SIGTERM with the X server stopped gave status {status}: "
          f"{game.stderr()!r}")
    check(sorted(os.listdir(folder)) == ["run.demo"], f"the folder holds {os.listdir(folder)}")
    check_demo_replays(session, record, terminal.finish())


class WindowWatcher:
    """Counts the windows created on the X server's root from now on."""

    _SUBSTRUCTURE_NOTIFY = 1 << 19
    _CREATE_NOTIFY = 16

    def __init__(self, display):
        self.x11 = live.X11(display)
        lib = self.x11.lib
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.XSelectInput(self.x11.dpy, lib.XDefaultRootWindow(self.x11.dpy),
                         self._SUBSTRUCTURE_NOTIFY)
        lib.XSync(self.x11.dpy, 0)

    def created(self):
        lib = self.x11.lib
        lib.XSync(self.x11.dpy, 0)
        count = 0
        event = (ctypes.c_long * 24)()
        while lib.XPending(self.x11.dpy) > 0:
            lib.XNextEvent(self.x11.dpy, event)
            if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == self._CREATE_NOTIFY:
                count += 1
        return count

    def close(self):
        self.x11.close()


def start_into_pipe(faults, arguments, pipe_size=None):
    """Starts the game with --trace - into a pipe read here, or not; returns (game, reader)."""
    session = faults.session
    reader, writer = os.pipe()
    if pipe_size is not None:
        fcntl.fcntl(writer, F_SETPIPE_SZ, pipe_size)
    game = session.start(COMMON + ["--scale", "2", "--trace", "-"] + list(arguments),
                         stdout=writer)
    os.close(writer)
    return game, reader


def trace_reader_gone_live(faults):
    """--trace - into a pipe whose reader goes (as `| head -2`): the live run in the window stops
    at once, as a headless run does, with status 1 and a line that says why."""
    session = faults.session
    game, reader = start_into_pipe(faults, [])
    layout = session.open_title(game)
    session.start_play(game, layout)
    read_so_far = b""
    deadline = time.monotonic() + 10
    while read_so_far.count(b"\n") < 2 and time.monotonic() < deadline:
        read_so_far += os.read(reader, 4096)
    os.close(reader)
    sent = time.monotonic()
    status = game.wait(deadline=EXIT_DEADLINE)
    print(f"ended {1000 * (time.monotonic() - sent):.0f} ms after the reader went")
    check(status == 1, f"the run gave status {status}: {game.stderr()!r}")
    check("Broken pipe" in game.stderr(), f"no word of the reader: {game.stderr()!r}")


def unread_trace_sigterm_live(faults):
    """--trace - into a pipe that no one reads: once it is full the game waits to write, but
    SIGTERM still ends the run at once, with status 0 and the demo written."""
    session = faults.session
    record = session.file("unread.demo")
    game, reader = start_into_pipe(faults, ["--record", record], pipe_size=4096)
    try:
        layout = session.open_title(game)
        session.start_play(game, layout)
        time.sleep(1.8)  # some 100 ticks: the pipe has been full for a while
        sent = time.monotonic()
        game.send_signal(signal.SIGTERM)
        status = game.wait(deadline=EXIT_DEADLINE)
        print(f"ended {1000 * (time.monotonic() - sent):.0f} ms after SIGTERM")
    finally:
        os.close(reader)
    check(status == 0, f"SIGTERM gave status {status}: {game.stderr()!r}")
    check(os.path.exists(record), "--record wrote no demo")


def record_kept_elsewhere(faults):
    """A live run whose --record folder is gone when the run ends: the failure is said, status 1,
    and the demo is kept in the program's own state folder instead, where it replays the run."""
    session = faults.session
    folder = session.file("gone")
    os.mkdir(folder)
    state = session.file("state")
    environment = dict(os.environ, XDG_STATE_HOME=state)
    game, terminal = faults.start(["--record", os.path.join(folder, "run.demo")], env=environment)
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 3, "the first ticks")
    shutil.rmtree(folder)
    status = session.end_with_escape(game)
    check(status == 1, f"the run gave status {status}: {game.stderr()!r}")
    kept = os.listdir(os.path.join(state, "tangleburr")) if os.path.isdir(
        os.path.join(state, "tangleburr")) else []
    check(len(kept) == 1 and kept[0].startswith("unsaved-") and kept[0].endswith(".demo"),
          f"the state folder holds {kept}")
    path = os.path.join(state, "tangleburr", kept[0])
    check(f"tangleburr: the demo is kept in {path} instead" in game.stderr(),
          f"not said where the demo is: {game.stderr()!r}")
    check_demo_replays(session, path, terminal.finish())


CASES = {
    "signals_every_phase": signals_every_phase,
    "x_server_dies": x_server_dies,
    "x_server_dies_with_outputs": x_server_dies_with_outputs,
    "stdin_pipe": stdin_pipe,
    "stdin_closed": closed_stdin(False),
    "stdin_closed_with_record": closed_stdin(True),
    "unwritable_outputs_live": unwritable_outputs_live,
    "other_signals_in_play": other_signals_in_play,
    "window_destroyed": window_destroyed,
    "x_server_stopped": x_server_stopped,
    "trace_reader_gone_live": trace_reader_gone_live,
    "unread_trace_sigterm_live": unread_trace_sigterm_live,
    "record_kept_elsewhere": record_kept_elsewhere,
}


def main():
    return run_cli(__doc__.splitlines()[0], CASES, fixture=Faults)


if __name__ == "__main__":
    sys.exit(main())

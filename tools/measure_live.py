#!/usr/bin/env python3
"""Measures the live game in a window under a private Xvfb and prints a table of medians.

    tools/measure_live.py [--binary build/tangleburr] [--runs 3] [--renderer software] ...

Per run (the game at --pace 60, its trace on a pseudo-terminal so that every line arrives as
it is written):
  - time from the start of the process to the first frame that shows the title (polled pixels);
  - CPU of the game (utime + stime from /proc/PID/stat) in the title wait, in play and in the
    wait after game over, and of the X server during play;
  - the resident memory peak (VmHWM) and the thread count;
  - key-to-tick latency: a key sent through XTEST until the first trace line whose scan code
    shows it (the tick reads the latch, draws, then writes its line);
  - key-to-latch latency: a key press sent through XTEST until the host hands its byte to the
    game (the host's TANGLEBURR_KEY_LOG), in play (the byte arrives during a pause) and in the
    wait after game over; pooled over all runs;
  - the tick period: intervals between the arrivals of consecutive tick lines;
  - the time from SIGTERM to the process's end.
Every figure is for one renderer and one window size, named in the table. Not a test: nothing
here passes or fails.
"""

import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "live"))
import live_x11 as live  # noqa: E402

CLOCK_TICK = os.sysconf("SC_CLK_TCK")
CLEAR_WAY = "4300"  # nothing stands in the snake's way right of its start for a while


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICK  # utime, stime


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith(name + ":"):
                return line.split()[1]
    return None


def cpu_share(pids, seconds):
    """Share of one core that each process used over the next `seconds`, in percent."""
    before = [cpu_seconds(pid) for pid in pids]
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    return [100.0 * (cpu_seconds(pid) - b) / elapsed for pid, b in zip(pids, before)]


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, round(fraction * (len(ordered) - 1))))
    return ordered[index]


class TraceReader(threading.Thread):
    """Reads the trace from the pseudo-terminal and stamps each line with its arrival."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd = fd
        self.lines = []  # (arrival, fields)
        self.lock = threading.Lock()

    def run(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return
            if not chunk:
                return
            now = time.monotonic()
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self.lock:
                for line in complete:
                    self.lines.append((now, line.decode(errors="replace").split()))

    def ticks(self):
        with self.lock:
            return [(t, [int(v) for v in f[1:9]]) for t, f in self.lines if f and f[0] == "tick"]


def read_key_log(path):
    """(CLOCK_MONOTONIC ns, byte) of each byte the host handed to the game."""
    handed = []
    with open(path) as file:
        for line in file:
            fields = line.split()
            if len(fields) == 2:
                handed.append((int(fields[0]), int(fields[1])))
    return handed


def latch_latencies(sent, handed, code):
    """Milliseconds from each send (monotonic ns) to the first hand-over of `code` after it."""
    latencies = []
    for when in sent:
        later = [ns for ns, byte in handed if ns > when and byte == code]
        if later:
            latencies.append((later[0] - when) / 1e6)
    return latencies


def one_run(binary, renderer, scale, xvfb, x11, presses):
    master, slave = os.openpty()
    tty.setraw(slave)  # no line-end translation
    arguments = ["--pace", "60", "--time-of-day", CLEAR_WAY, "--trace", "-"]
    if scale:
        arguments += ["--scale", str(scale)]
    reader = TraceReader(master)
    reader.start()
    key_log = os.path.join(tempfile.mkdtemp(prefix="tangleburr-measure-"), "keys")
    environment = dict(os.environ, TANGLEBURR_KEY_LOG=key_log)
    game = live.LiveGame(binary, xvfb.display, arguments, stdout=slave, renderer=renderer,
                         env=environment)
    os.close(slave)
    figures = {}
    try:
        pid = game.process.pid
        # The window, then the first frame with the title in it.
        window = None
        while window is None:
            found = subprocess.run(["xdotool", "search", "--name", "^TANGLEBURR$"],
                                   env=game._xenv(), capture_output=True, text=True)
            ids = found.stdout.split()
            window = int(ids[0]) if ids else None
            if window is None:
                if not game.running() or time.monotonic() - game.started > 20:
                    raise live.HarnessError(f"no window: {game.stderr()!r}")
                time.sleep(0.002)
        game.window = window
        layout = None
        while True:
            size = x11.size(window)
            if size and size[0] > 1:
                layout = layout or live.Layout(*size)
                if live.title_shown(x11, window, layout):
                    break
            if time.monotonic() - game.started > 20:
                raise live.HarnessError("the title never appeared")
            time.sleep(0.002)
        figures["first title frame ms"] = 1000 * (time.monotonic() - game.started)
        figures["window"] = f"{layout.window[0]}x{layout.window[1]}"
        game.xdotool("windowfocus", "--sync", str(window))

        time.sleep(0.5)
        figures["CPU title %"] = cpu_share([pid], 2.0)[0]

        # Play: the snake heads right; a key that steers nothing (A, scan code 30) goes down
        # and up at random moments while the CPU is sampled.
        x11.fake_key("space", True)
        x11.fake_key("space", False)
        live.wait_until(lambda: reader.ticks(), "the first tick")
        sent = []
        pressed_in_play = []  # monotonic ns just before each press was sent
        keys_done = threading.Event()

        def press_keys():
            end = time.monotonic() + 2.0
            while time.monotonic() < end:
                for press, code in ((True, 30), (False, 158)):
                    time.sleep(random.uniform(0.05, 0.09))
                    sent.append((time.monotonic(), code))
                    if press:
                        pressed_in_play.append(time.monotonic_ns())
                    x11_keys.fake_key("a", press)
            keys_done.set()

        x11_keys = live.X11(xvfb.display)  # its own connection: the sampler thread sleeps
        presser = threading.Thread(target=press_keys, daemon=True)
        presser.start()
        play_cpu = cpu_share([pid, xvfb.process.pid], 2.0)
        figures["CPU play %"], figures["Xvfb CPU play %"] = play_cpu
        keys_done.wait(5)
        x11_keys.close()

        # Game over: a tick ends with the snake dead (the wall on the right).
        live.wait_until(lambda: any(f[7] == 0 for _, f in reader.ticks()), "game over",
                        deadline=30)
        time.sleep(0.3)
        figures["CPU game over %"] = cpu_share([pid], 2.0)[0]

        # The wait after game over takes bytes as they come; A changes nothing there.
        pressed_in_wait = []
        for _ in range(presses):
            time.sleep(random.uniform(0.02, 0.04))
            pressed_in_wait.append(time.monotonic_ns())
            x11.fake_key("a", True)
            time.sleep(random.uniform(0.02, 0.04))
            x11.fake_key("a", False)
        time.sleep(0.1)
        handed = read_key_log(key_log)
        figures["_latch play"] = latch_latencies(pressed_in_play, handed, 30)
        figures["_latch game over"] = latch_latencies(pressed_in_wait, handed, 30)
        figures["latch samples play"] = len(figures["_latch play"])
        figures["latch samples game over"] = len(figures["_latch game over"])
        figures["VmHWM MB"] = int(status_field(pid, "VmHWM")) / 1024
        figures["threads"] = int(status_field(pid, "Threads"))

        ticks = reader.ticks()
        latencies = []
        for when, code in sent:
            later = [t for t, f in ticks if t > when and f[1] == code]
            if later:
                latencies.append(1000 * (later[0] - when))
        figures["key-to-tick p50 ms"] = percentile(latencies, 0.5)
        figures["key-to-tick p90 ms"] = percentile(latencies, 0.9)
        figures["key samples"] = len(latencies)
        playing = [t for t, f in ticks if f[7] == 1]
        intervals = [1000 * (b - a) for a, b in zip(playing, playing[1:])][2:]
        figures["tick p50 ms"] = percentile(intervals, 0.5)
        figures["tick p99 ms"] = percentile(intervals, 0.99)
        figures["ticks/s"] = (len(playing) - 1) / (playing[-1] - playing[0])

        start = time.monotonic()
        game.send_signal(signal.SIGTERM)
        status = game.wait(deadline=10)
        figures["SIGTERM to exit ms"] = 1000 * (time.monotonic() - start)
        figures["exit status"] = status
    finally:
        game.stop()
        os.close(master)
        shutil.rmtree(os.path.dirname(key_log), ignore_errors=True)
    return figures


ORDER = ["window", "first title frame ms", "CPU title %", "CPU play %", "Xvfb CPU play %",
         "CPU game over %", "VmHWM MB", "threads", "key-to-tick p50 ms", "key-to-tick p90 ms",
         "key samples", "key-to-latch play p50 ms", "key-to-latch play p99 ms",
         "latch samples play", "key-to-latch game over p50 ms", "key-to-latch game over p99 ms",
         "latch samples game over", "tick p50 ms", "tick p99 ms", "ticks/s", "SIGTERM to exit ms",
         "exit status"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "tangleburr"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--renderer", action="append",
                        help="SDL_RENDER_DRIVER value (repeatable; default software)")
    parser.add_argument("--scales", default="2,default",
                        help="comma-separated --scale values; 'default' for none")
    parser.add_argument("--presses", type=int, default=40,
                        help="key presses sent in each run's wait after game over")
    options = parser.parse_args()
    missing = live.missing_tools()
    if missing:
        sys.exit(f"measure_live: missing {', '.join(missing)}")
    binary = os.path.abspath(options.binary)
    renderers = options.renderer or ["software"]
    scales = [None if s == "default" else int(s) for s in options.scales.split(",")]

    columns = []
    for renderer in renderers:
        for scale in scales:
            runs = []
            for number in range(options.runs):
                with live.Xvfb() as xvfb:
                    x11 = live.X11(xvfb.display)
                    try:
                        runs.append(one_run(binary, renderer, scale, xvfb, x11,
                                            options.presses))
                    finally:
                        x11.close()
                print(f"  {renderer} scale {scale or 'default'} run {number + 1}: " +
                      ", ".join(f"{k} {v:.1f}" if isinstance(v, float) else f"{k} {v}"
                                for k, v in runs[-1].items() if not k.startswith("_")),
                      file=sys.stderr)
            median = {}
            # The latch latencies are few per run: their percentiles are of all runs' samples.
            for phase in ("play", "game over"):
                pooled = [ms for run in runs for ms in run["_latch " + phase]]
                for run in runs:
                    run[f"key-to-latch {phase} p50 ms"] = percentile(pooled, 0.5)
                    run[f"key-to-latch {phase} p99 ms"] = percentile(pooled, 0.99)
            for key in ORDER:
                values = [run[key] for run in runs]
                if isinstance(values[0], str):
                    median[key] = values[0]
                else:
                    median[key] = statistics.median(values)
            columns.append((f"{renderer} --scale {scale}" if scale else f"{renderer} default",
                            median))

    width = max(len(key) for key in ORDER) + 2
    print(f"medians over {options.runs} runs (key-to-latch: percentiles of all runs' samples), "
          "--pace 60, Xvfb 1280x1024x24")
    print("".ljust(width) + "".join(name.rjust(22) for name, _ in columns))
    for key in ORDER:
        cells = []
        for _, median in columns:
            value = median[key]
            digits = 2 if "latch" in key else 1  # the hand-over takes well under a millisecond
            cells.append((f"{value:.{digits}f}" if isinstance(value, float) else
                          str(value)).rjust(22))
        print(key.ljust(width) + "".join(cells))


if __name__ == "__main__":
    main()

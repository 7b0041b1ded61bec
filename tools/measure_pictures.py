#!/usr/bin/env python3
"""Measures when the window's pictures reach the X server, under a private Xvfb.

    tools/measure_pictures.py [--binary build/tangleburr] [--paces 50,60,100,120]
                              [--seconds 60] [--renderer software] [--scale 2]
    tools/measure_pictures.py --viewer DEMO [--speeds 1,16,max] [--seconds 20] [--scale 4]

For each pace the game is played live (`--time-of-day 4300`, its trace on a pseudo-terminal)
and steered round a 40-tick square by keys sent through XTEST, so that it stays alive and every
tick draws. A second connection to the X server watches the window with the DAMAGE extension:
each picture the game puts into the window arrives as a damage event, stamped on arrival. From
those it prints, per pace:
  - pictures per second and ticks per second (the trace's tick lines), the 99th percentile of
    the intervals between tick lines and how many were longer than 20 ms;
  - the intervals between pictures: median, 1st and 99th percentile, the largest, and how many
    were longer than 20 ms;
  - key press to changed picture: from the moment a steering key's press is sent (at a random
    moment of a tick) until the first picture that arrives after the trace line of the tick
    that read the key (the tick's picture, or a later one, is the first to show the turned
    head); one that arrives less than a millisecond before the line counts as after it (see
    ORDER_SLACK).
With --viewer the demo is watched in the window instead (`--playback DEMO`), at each speed of
--speeds (Up pressed from x1 until the band says it); a long demo of many games, such as
`tangleburr_make_demo many-games`, keeps it playing. Per speed: pictures per second, their
intervals, and the share of a core that the game and the X server used meanwhile (utime +
stime from /proc).
Every figure is for one renderer and one window size, named in the table. Not a test: nothing
here passes or fails.
"""

import argparse
import ctypes
import ctypes.util
import os
import random
import select
import sys
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "live"))
sys.path.insert(0, HERE)
import live_x11 as live  # noqa: E402
from measure_live import TraceReader, cpu_share, percentile  # noqa: E402

CLEAR_WAY = "4300"  # nothing stands in the snake's way within x 80..230, y 25..108
TURNS = [("Up", 72), ("Left", 75), ("Down", 80), ("Right", 77)]
GROUP = 0.0005  # damage events this close together belong to one picture
# The game writes a tick's trace line just before it presents the tick's picture, but the two
# come through different connections, and the picture's damage may be read first: a picture
# that arrives this little before the line counts as the tick's.
ORDER_SLACK = 0.001


class DamageWatch(threading.Thread):
    """Stamps the arrival of every damage event of one window, on a connection of its own."""

    def __init__(self, display, window):
        super().__init__(daemon=True)
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.damage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p,
                                                      ctypes.POINTER(ctypes.c_int),
                                                      ctypes.POINTER(ctypes.c_int)]
        self.damage.XDamageCreate.restype = ctypes.c_ulong
        self.damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise live.HarnessError("cannot connect to the X server")
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self.damage.XDamageQueryExtension(self.dpy, ctypes.byref(event_base),
                                                 ctypes.byref(error_base)):
            raise live.HarnessError("the X server has no DAMAGE extension")
        self.notify = event_base.value  # XDamageNotify is the extension's first event
        self.damage.XDamageCreate(self.dpy, window, 0)  # XDamageReportRawRectangles
        lib.XSync(self.dpy, 0)
        self.stamps = []
        self.lock = threading.Lock()
        self.done = threading.Event()

    def run(self):
        fd = self.lib.XConnectionNumber(self.dpy)
        event = ctypes.create_string_buffer(192)
        while not self.done.is_set():
            ready, _, _ = select.select([fd], [], [], 0.05)
            now = time.monotonic()
            if not ready and not self.lib.XPending(self.dpy):
                continue
            while self.lib.XPending(self.dpy):
                self.lib.XNextEvent(self.dpy, event)
                if ctypes.c_int.from_buffer(event).value == self.notify:
                    with self.lock:
                        self.stamps.append(now)
        self.lib.XCloseDisplay(self.dpy)

    def pictures(self):
        """Arrival times of the pictures: damage events grouped."""
        with self.lock:
            stamps = list(self.stamps)
        grouped = []
        for stamp in stamps:
            if not grouped or stamp - grouped[-1] > GROUP:
                grouped.append(stamp)
        return grouped


def one_pace(binary, pace, seconds, renderer, scale):
    with live.Xvfb() as xvfb:
        master, slave = os.openpty()
        tty.setraw(slave)
        reader = TraceReader(master)
        reader.start()
        arguments = ["--pace", str(pace), "--time-of-day", CLEAR_WAY, "--trace", "-"]
        if scale:
            arguments += ["--scale", str(scale)]
        game = live.LiveGame(binary, xvfb.display, arguments, stdout=slave, renderer=renderer)
        os.close(slave)
        keys = live.X11(xvfb.display)
        watch = None
        try:
            window = game.find_window()
            size = keys.size(window)
            time.sleep(0.5)
            watch = DamageWatch(xvfb.display, window)
            watch.start()
            keys.fake_key("space", True)
            time.sleep(0.05)
            keys.fake_key("space", False)
            live.wait_until(lambda: reader.ticks(), "the first tick")
            period = 1.0 / pace
            sent = []  # (monotonic, scan code)
            # The square of the live tests' demo: a turn every 40 ticks, the first at tick 21.
            start = time.monotonic() + 20 * period
            turn = 0
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                # At a random moment of the tick: a key arrives at any point of a tick's pause.
                at = start + turn * 40 * period + random.uniform(0, period)
                delay = at - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                name, code = TURNS[turn % 4]
                sent.append((time.monotonic(), code))
                keys.fake_key(name, True)
                time.sleep(min(0.05, 3 * period))
                keys.fake_key(name, False)
                turn += 1
            time.sleep(0.2)
            ticks = reader.ticks()
            pictures = [p for p in watch.pictures() if p >= ticks[0][0]]
            alive = [t for t, f in ticks if f[7] == 1]
        finally:
            if watch:
                watch.done.set()
                watch.join(1)
            keys.close()
            game.stop()
            os.close(master)
    if len(alive) < len(ticks) - 1:
        print(f"  pace {pace}: the snake died at tick {len(alive)}; figures up to then",
              file=sys.stderr)
    last = alive[-1] if alive else ticks[-1][0]
    pictures = [p for p in pictures if p <= last]
    intervals = [1000 * (b - a) for a, b in zip(pictures, pictures[1:])]
    latencies = []
    for when, code in sent:
        read = [t for t, f in ticks if t > when and f[1] == code]
        if not read or read[0] > last:
            continue
        shown = [p for p in pictures if p > read[0] - ORDER_SLACK]
        if shown:
            latencies.append(1000 * (shown[0] - when))
    span = pictures[-1] - pictures[0]
    tick_intervals = [1000 * (b - a) for a, b in zip(alive, alive[1:])]
    return {
        "window": f"{size[0]}x{size[1]}",
        "seconds": span,
        "pictures/s": (len(pictures) - 1) / span,
        "ticks/s": (len(alive) - 1) / (alive[-1] - alive[0]),
        "tick p99 ms": percentile(tick_intervals, 0.99),
        "ticks > 20 ms apart": sum(1 for i in tick_intervals if i > 20),
        "interval p50 ms": percentile(intervals, 0.5),
        "interval p1 ms": percentile(intervals, 0.01),
        "interval p99 ms": percentile(intervals, 0.99),
        "interval max ms": max(intervals),
        "intervals > 20 ms": sum(1 for i in intervals if i > 20),
        "key to picture p50 ms": percentile(latencies, 0.5),
        "key to picture p99 ms": percentile(latencies, 0.99),
        "key to picture max ms": max(latencies) if latencies else float("nan"),
        "key samples": len(latencies),
    }


VIEWER_SPEEDS = ["1", "2", "4", "8", "16", "max"]  # Up steps through them from x1


def one_speed(binary, demo, speed, seconds, renderer, scale):
    with live.Xvfb() as xvfb:
        arguments = ["--playback", demo]
        if scale:
            arguments += ["--scale", str(scale)]
        game = live.LiveGame(binary, xvfb.display, arguments, renderer=renderer)
        keys = live.X11(xvfb.display)
        watch = None
        try:
            window = game.find_window()
            size = keys.size(window)
            for _ in range(VIEWER_SPEEDS.index(speed)):
                keys.fake_key("Up", True)
                time.sleep(0.02)
                keys.fake_key("Up", False)
                time.sleep(0.05)
            time.sleep(1.0)
            watch = DamageWatch(xvfb.display, window)
            watch.start()
            game_cpu, server_cpu = cpu_share([game.process.pid, xvfb.process.pid], seconds)
            pictures = watch.pictures()
            running = game.running()
        finally:
            if watch:
                watch.done.set()
                watch.join(1)
            keys.close()
            game.stop()
    if not running:
        print(f"  x{speed}: the game ended before the measurement did", file=sys.stderr)
    intervals = [1000 * (b - a) for a, b in zip(pictures, pictures[1:])]
    span = pictures[-1] - pictures[0] if len(pictures) > 1 else float("nan")
    return {
        "window": f"{size[0]}x{size[1]}",
        "pictures/s": (len(pictures) - 1) / span,
        "interval p50 ms": percentile(intervals, 0.5),
        "interval p1 ms": percentile(intervals, 0.01),
        "interval p99 ms": percentile(intervals, 0.99),
        "intervals > 20 ms": sum(1 for i in intervals if i > 20),
        "intervals": len(intervals),
        "game CPU %": game_cpu,
        "X server CPU %": server_cpu,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "tangleburr"))
    parser.add_argument("--paces", default="50,60,100,120")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--renderer", default="software")
    parser.add_argument("--scale", type=int, default=None)
    parser.add_argument("--viewer", help="watch this demo in the viewer instead of playing")
    parser.add_argument("--speeds", default="1,16,max")
    options = parser.parse_args()
    missing = live.missing_tools()
    if missing:
        sys.exit(f"measure_pictures: missing {', '.join(missing)}")
    binary = os.path.abspath(options.binary)
    columns = []
    if options.viewer:
        scale = options.scale or 4
        for speed in options.speeds.split(","):
            figures = one_speed(binary, os.path.abspath(options.viewer), speed, options.seconds,
                                options.renderer, scale)
            columns.append((f"x{speed}", figures))
        print(f"{options.renderer} renderer, --scale {scale}, Xvfb 1280x1024x24, the viewer, "
              f"{options.seconds:.0f} s per speed")
        print_table(columns)
        return
    options.scale = options.scale or 2
    for pace in (int(p) for p in options.paces.split(",")):
        figures = one_pace(binary, pace, options.seconds, options.renderer, options.scale)
        print(f"  pace {pace}: " + ", ".join(
            f"{k} {v:.2f}" if isinstance(v, float) else f"{k} {v}" for k, v in figures.items()),
            file=sys.stderr)
        columns.append((f"--pace {pace}", figures))
    print(f"{options.renderer} renderer, --scale {options.scale}, Xvfb 1280x1024x24, "
          f"about {options.seconds:.0f} s of play per pace")
    print_table(columns)


def print_table(columns):
    keys = list(columns[0][1])
    width = max(len(k) for k in keys) + 2
    print("".ljust(width) + "".join(name.rjust(14) for name, _ in columns))
    for key in keys:
        cells = []
        for _, figures in columns:
            value = figures[key]
            cells.append((f"{value:.2f}" if isinstance(value, float) else str(value)).rjust(14))
        print(key.ljust(width) + "".join(cells))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Loads a tangleburr-board with wrk: verified submissions a second, latency and the server's
memory at N concurrent clients, on SQLite or on a private PostgreSQL (as the tests start one).

    tools/measure_board.py BOARD DEMO [--store sqlite|postgres] [--connections 100]
                           [--seconds 10] [--threads 4] [--workers N]

Ports come from TANGLEBURR_PORTS (FIRST-LAST). The board runs with --rate 0."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "board"))
import board_harness  # noqa: E402


def memory_kib(pid, field):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("board")
    parser.add_argument("demo")
    parser.add_argument("--store", choices=["sqlite", "postgres"], default="sqlite")
    parser.add_argument("--connections", type=int, default=100)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--workers", type=int)
    arguments = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="tangleburr-measure-board-")
    postgres = None
    try:
        if arguments.store == "postgres":
            postgres = board_harness.PrivatePostgres()
            database = postgres.new_database()
        else:
            database = "sqlite:" + os.path.join(folder, "board.db")
        extra = ["--rate", "0", "--threads", str(max(128, arguments.connections + 16))]
        if arguments.workers:
            extra += ["--workers", str(arguments.workers)]
        board = board_harness.Board(arguments.board, database, os.path.join(folder, "key"),
                                    extra).start()
        pid = board.process.pid
        peak = [memory_kib(pid, "VmRSS")]
        stop = threading.Event()

        def sample():
            while not stop.wait(0.1):
                peak[0] = max(peak[0], memory_kib(pid, "VmRSS"))

        sampler = threading.Thread(target=sample)
        sampler.start()
        before = cpu_seconds(pid)
        result = subprocess.run(
            ["wrk", f"-t{arguments.threads}", f"-c{arguments.connections}",
             f"-d{arguments.seconds}s", "--timeout", "10s", "-s",
             os.path.join(here, "board_post.lua"),
             f"http://127.0.0.1:{board.port}/api/runs?player=wrk", "--", arguments.demo],
            capture_output=True, text=True, check=True)
        stop.set()
        sampler.join()
        used = cpu_seconds(pid) - before
        answered = int(re.search(r"(\d+) requests in", result.stdout).group(1))
        rate = re.search(r"Requests/sec:\s+([\d.]+)", result.stdout).group(1)
        tail = re.search(r"p99 ([\d.]+) ms, p50 ([\d.]+) ms, errors (\d+)", result.stdout)
        non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", result.stdout)
        print(f"{arguments.store}: {rate} submissions/s at {arguments.connections} clients, "
              f"p50 {tail.group(2)} ms, p99 {tail.group(1)} ms, errors {tail.group(3)}, "
              f"refused {non2xx.group(1) if non2xx else 0}, server memory peak "
              f"{peak[0] // 1024} MiB (VmHWM {memory_kib(pid, 'VmHWM') // 1024} MiB), "
              f"{answered} runs answered, {1000 * used / max(answered, 1):.1f} ms of the server's "
              f"CPU a run; load average {os.getloadavg()[0]:.0f} on {os.cpu_count()} cores")
        board.stop()
    finally:
        if postgres:
            postgres.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

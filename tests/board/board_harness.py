"""What the score board's tests start and talk to: a tangleburr-board on a port of
TANGLEBURR_PORTS, a private PostgreSQL in a temporary folder, and a small HTTP client.

Nothing here waits for a time: a board is ready when it has printed its "serving" line, a
PostgreSQL when pg_ctl -w says it accepts connections, a request when its reply came."""

import http.client
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import urllib.parse

POSTGRES_BIN = "/usr/lib/postgresql/15/bin"


class HarnessError(Exception):
    pass


def port_range():
    """The ports that tests may take: TANGLEBURR_PORTS, FIRST-LAST, else 30000-32767."""
    text = os.environ.get("TANGLEBURR_PORTS", "") or "30000-32767"
    try:
        first, _, last = text.partition("-")
        first, last = int(first), int(last or first)
    except ValueError:
        raise HarnessError(f"TANGLEBURR_PORTS={text}: not FIRST-LAST") from None
    if not 1 <= first <= last <= 65535:
        raise HarnessError(f"TANGLEBURR_PORTS={text}: not FIRST-LAST within 1-65535")
    return first, last


def ports():
    """Every port of the range once, from a random place in it: two test runs sharing the range
    rarely try the same port first, and one that is taken is passed over for the next."""
    first, last = port_range()
    count = last - first + 1
    start = random.randrange(count)
    return [first + (start + i) % count for i in range(count)]


class Board:
    """A tangleburr-board process on a port of the range, serving until stop() or kill()."""

    def __init__(self, binary, database, key, extra=()):
        self.binary, self.database, self.key, self.extra = binary, database, key, list(extra)
        self.process = None
        self.port = None

    def start(self):
        # For a sanitizer build: what the libraries leak is not the board's (lsan.supp).
        environment = dict(os.environ)
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        environment["LSAN_OPTIONS"] = ":".join(
            part for part in (environment.get("LSAN_OPTIONS"), f"suppressions={suppressions}",
                              "print_suppressions=0") if part)
        for port in ports():
            process = subprocess.Popen(
                [self.binary, "--listen", f"127.0.0.1:{port}", "--database", self.database,
                 "--key", self.key] + self.extra,
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                text=True, env=environment)
            line = process.stdout.readline()  # the "serving" line, or nothing at its end
            if line.startswith("tangleburr-board: serving http://"):
                self.process, self.port = process, port
                self.public_key = line.rsplit(" ", 1)[1].strip()
                return self
            error = process.stderr.read()
            process.wait()
            if "cannot listen" not in error:
                raise HarnessError(f"the board did not start (status {process.returncode}): "
                                   f"{line}{error}")
        raise HarnessError(f"no free port in TANGLEBURR_PORTS {port_range()}")

    def stop(self):
        """Ends the board as a service manager does; its status and what it wrote on standard
        error (a sanitizer's report, under the sanitizers)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)
        errors = self.process.stderr.read() if not self.process.stderr.closed else ""
        self._close()
        return self.process.returncode, errors

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=60)
        self._close()

    def _close(self):
        for stream in (self.process.stdout, self.process.stderr):
            if stream and not stream.closed:
                stream.close()

    def request(self, method, path, body=None, headers=None, timeout=60):
        """(status, the body as text, the reply's headers) of one request on a new connection."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            reply = connection.getresponse()
            return reply.status, reply.read().decode("utf-8"), dict(reply.getheaders())
        finally:
            connection.close()

    def submit(self, body, player=None):
        """(status, the reply's JSON) of POST /api/runs."""
        path = "/api/runs"
        if player is not None:
            path += "?player=" + urllib.parse.quote(player, safe="")
        status, text, _ = self.request("POST", path, body.encode("utf-8") if isinstance(
            body, str) else body, {"Content-Type": "text/plain"})
        return status, json.loads(text)

    def get_json(self, path):
        status, text, _ = self.request("GET", path)
        return status, json.loads(text)

    def runs(self):
        """The ids of every run the board shows, of every category."""
        status, board = self.get_json("/api/board?limit=1000")
        if status != 200:
            raise HarnessError(f"GET /api/board: {status} {board}")
        return sorted(run["id"] for run in board["runs"])

    def raw(self, data):
        """The reply's status line to bytes sent as they are, or "" when the board closed."""
        reply = b""
        with socket.create_connection(("127.0.0.1", self.port), timeout=60) as connection:
            try:
                connection.sendall(data)
                connection.shutdown(socket.SHUT_WR)
                while chunk := connection.recv(65536):
                    reply += chunk
            except (BrokenPipeError, ConnectionResetError):
                pass  # the board closed the connection before it had all of it
        return reply.decode("latin-1")


def postgres_installed():
    return os.access(os.path.join(POSTGRES_BIN, "initdb"), os.X_OK) and os.access(
        os.path.join(POSTGRES_BIN, "pg_ctl"), os.X_OK)


class PrivatePostgres:
    """A PostgreSQL 15 of the tests' own in a temporary folder, run by an unprivileged user
    (nobody, when the tests run as root), reached only through a unix socket in that folder whose
    name holds a port of the range; no TCP port is opened."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tangleburr-postgres-")
        self.data = os.path.join(self.folder, "data")
        self.runner = []
        if os.geteuid() == 0:
            shutil.chown(self.folder, user="nobody", group="nogroup")
            self.runner = ["runuser", "-u", "nobody", "--"]
        self.port = None
        self.databases = 0
        self._run([os.path.join(POSTGRES_BIN, "initdb"), "-D", self.data, "-U", "board",
                   "--auth=trust", "--no-sync", "-E", "UTF8", "--locale=C"])
        self.start()

    def _run(self, command):
        result = subprocess.run(self.runner + command, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, cwd=self.folder)
        if result.returncode != 0:
            raise HarnessError(f"{' '.join(command)}: status {result.returncode}\n"
                               f"{result.stdout}{result.stderr}")
        return result.stdout

    def start(self):
        """Starts the server on a port of the range (the same one again after a stop)."""
        for port in [self.port] if self.port else ports():
            options = f"-k {self.folder} -p {port} -c listen_addresses='' -c fsync=on"
            result = subprocess.run(
                self.runner + [os.path.join(POSTGRES_BIN, "pg_ctl"), "-D", self.data, "-w",
                               "-t", "120", "-l", os.path.join(self.folder, "log"), "-o",
                               options, "start"],
                stdin=subprocess.DEVNULL, capture_output=True, text=True, cwd=self.folder)
            if result.returncode == 0:
                self.port = port
                return
            with open(os.path.join(self.folder, "log"), encoding="utf-8",
                      errors="replace") as log:
                text = log.read()
            if "could not create lock file" not in text and "already in use" not in text:
                raise HarnessError(f"PostgreSQL did not start: {result.stderr}\n{text[-2000:]}")
        raise HarnessError(f"no free port in TANGLEBURR_PORTS {port_range()} for PostgreSQL")

    def stop(self, mode="fast"):
        self._run([os.path.join(POSTGRES_BIN, "pg_ctl"), "-D", self.data, "-w", "-m", mode,
                   "stop"])

    def new_database(self):
        """The connection string of a new, empty database."""
        self.databases += 1
        name = f"board{self.databases}"
        self.psql("postgres", f"CREATE DATABASE {name}")
        return self.url(name)

    def url(self, name):
        return (f"postgresql:///{name}?host={urllib.parse.quote(self.folder, safe='')}"
                f"&port={self.port}&user=board")

    def psql(self, database, sql):
        return subprocess.run(
            ["psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", self.folder, "-p",
             str(self.port), "-U", "board", "-d", database, "-c", sql],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True).stdout

    def close(self):
        try:
            self.stop("immediate")
        except HarnessError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)

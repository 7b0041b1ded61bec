"""tangleburr-board as its users meet it, on SQLite or on a private PostgreSQL: a run gets the
verdict that tangleburr --verify gives, signed with the board's key; tampering shows in the
verdict; hostile input is refused with a message and leaves nothing stored; many clients at once
lose nothing; kill -9 while runs come in leaves every answered run stored and none half-stored.

    board_test.py sqlite|postgres BOARD TANGLEBURR RUN_LINK SOURCE_DIR

Status 77 (skipped) for postgres where PostgreSQL 15 is not installed."""

import base64
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board_harness  # noqa: E402

STORE, BOARD, TANGLEBURR, RUN_LINK, SOURCE = (sys.argv[1:6] if len(sys.argv) >= 6 else
                                              [None] * 5)
POSTGRES = None  # the private server, for the whole run when STORE is postgres


def read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as file:
        return file.read()


def verify(demo):
    """What tangleburr --verify prints for a demo's text (status 0), without its newline."""
    with tempfile.NamedTemporaryFile("w", suffix=".demo", delete=False) as file:
        file.write(demo)
    try:
        result = subprocess.run([TANGLEBURR, "--verify", file.name], capture_output=True,
                                text=True, check=True)
    finally:
        os.unlink(file.name)
    return result.stdout.rstrip("\n")


def link_of(demo_text):
    """A run link as the program writes it: raw DEFLATE in URL-safe base64 without padding."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = packer.compress(demo_text.encode("ascii")) + packer.flush()
    return "https://tangleburr.example/#run=" + base64.urlsafe_b64encode(data).decode().rstrip("=")


def unsigned(verdict):
    """A board's verdict object (parsed) as the text it signed, without its signature."""
    text = json.dumps(verdict, separators=(",", ":"), ensure_ascii=False)
    return text[:text.rindex(',"signature":')] + "}"


PAST_100 = "tests/expected/past_100th_food.demo"  # 3818 ticks, one game, best 103
SECOND_GAME = "tests/cli/demos/second_game.demo"
STANDARD_FACTS = "# played pace 60\n# played aids none\n# played time-of-day clock\n"


def with_facts(demo, facts):
    """The demo with `# played` lines put right after its first line."""
    first, rest = demo.split("\n", 1)
    return first + "\n" + facts + rest


class BoardCase(unittest.TestCase):
    """Each test on a board of its own, with a fresh database of the store under test."""

    extra = ["--rate", "0"]

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tangleburr-board-test-")
        self.key = os.path.join(self.folder, "board.key")
        if STORE == "sqlite":
            self.database = "sqlite:" + os.path.join(self.folder, "board.db")
        else:
            self.database = POSTGRES.new_database()
        self.board = self.start()

    def start(self, extra=None):
        return board_harness.Board(BOARD, self.database, self.key,
                                   self.extra if extra is None else extra).start()

    def tearDown(self):
        if not self.board.process.stdout.closed:  # neither stopped nor killed by the test
            self.assertEqual(self.board.stop(), (0, ""))
        subprocess.run(["rm", "-rf", self.folder], check=True)

    def stored_rows(self):
        """Every run in the database, hidden ones too, read beside the board: (id, verdict)."""
        if STORE == "sqlite":
            with sqlite3.connect(self.database[len("sqlite:"):]) as db:
                return db.execute("SELECT id, verdict FROM runs ORDER BY id").fetchall()
        name = self.database.split("///", 1)[1].split("?", 1)[0]
        rows = POSTGRES.psql(name, "SELECT id, verdict FROM runs ORDER BY id")
        return [(int(line.split("|", 1)[0]), line.split("|", 1)[1])
                for line in rows.splitlines() if line]


class Verdicts(BoardCase):
    def test_a_run_gets_the_verdict_of_verify_signed_with_the_boards_key(self):
        for name, body, demo in [
                ("a demo", read(PAST_100), read(PAST_100)),
                ("another", read(SECOND_GAME), read(SECOND_GAME)),
                ("a link", link_of(read(SECOND_GAME)), read(SECOND_GAME)),
                ("a link on a line", link_of(read(PAST_100)) + "\n", read(PAST_100))]:
            with self.subTest(name):
                status, reply = self.board.submit(body, player="ann")
                self.assertEqual(status, 201, reply)
                self.assertEqual(unsigned(reply["verdict"]), verify(demo))
                status, run = self.board.get_json(f"/api/runs/{reply['id']}")
                self.assertEqual(status, 200)
                self.assertEqual(run["verdict"], reply["verdict"])
                self.assertEqual(run["player"], "ann")
                self.assertEqual(run["score"], reply["verdict"]["best"])
                self.assertEqual(verify(run["demo"]), unsigned(reply["verdict"]))
                # The link it gives plays as the demo it keeps.
                self.assertEqual(subprocess.run([RUN_LINK, "--demo", run["link"]],
                                                capture_output=True, text=True).stdout,
                                 run["demo"])
        # The board's answer holds offline against its public key, and a changed one does not.
        status, key, _ = self.board.request("GET", "/api/key")
        public = json.loads(key)["public_key"]
        self.assertEqual(public, self.board.public_key)
        answer = os.path.join(self.folder, "answer.json")
        for name, change, holds in [("as given", lambda r: r, True),
                                    ("a better score", lambda r: {**r, "verdict": {
                                        **r["verdict"], "best": r["verdict"]["best"] + 1}},
                                     False)]:
            with self.subTest(name):
                with open(answer, "w", encoding="utf-8") as file:
                    json.dump(change(reply), file, separators=(",", ":"))
                checked = subprocess.run([TANGLEBURR, "--check-verdict", answer, "--board-key",
                                          public], capture_output=True, text=True)
                self.assertEqual(checked.returncode, 0 if holds else 1, checked.stderr)
        scores = [run["score"] for run in self.board.get_json("/api/board")[1]["runs"]]
        self.assertEqual(len(scores), 4)
        self.assertEqual(scores, sorted(scores, reverse=True))

    def test_tampering_shows_in_the_verdict(self):
        honest = with_facts(read(PAST_100), STANDARD_FACTS)
        status, original = self.board.submit(honest)
        self.assertEqual(status, 201, original)
        self.assertEqual(original["category"], "standard")
        lines = honest.split("\n")
        at = next(i for i, line in enumerate(lines) if line.startswith("key ") and i > 60)
        tick, byte = lines[at].split()[1:]
        changed_key = "\n".join(lines[:at] + [f"key {tick} {int(byte) ^ 1}"] + lines[at + 1:])
        cases = [
            ("a changed key", changed_key, "trace_crc", None),
            ("another pace", honest.replace("# played pace 60\n", "# played pace 30\n"),
             "played_with", "other"),
            ("an aid", honest.replace("# played aids none", "# played aids catch-taps"),
             "played_with", "other"),
            ("a chosen seed", honest.replace("time-of-day clock", "time-of-day chosen"),
             "played_with", "other"),
            ("no facts at all", read(PAST_100), "played_with", "other"),
        ]
        for name, demo, field, category in cases:
            with self.subTest(name):
                status, reply = self.board.submit(demo)
                self.assertEqual(status, 201, reply)
                self.assertNotEqual(reply["verdict"][field], original["verdict"][field])
                self.assertEqual(unsigned(reply["verdict"]), verify(demo))
                if category:
                    self.assertEqual(reply["category"], category)
        # Only the honest run and the one with a changed key claim the standard category.
        standard = self.board.get_json("/api/board?category=standard")[1]["runs"]
        self.assertEqual(len(standard), 2)
        self.assertIn(original["id"], [run["id"] for run in standard])


class Refusals(BoardCase):
    extra = ["--rate", "0", "--max-ticks", "3000", "--max-submission", "65536",
             "--max-demo", "262144"]

    def assertRefused(self, status, reply, expected_status, words):
        self.assertEqual(status, expected_status, reply)
        self.assertIn(words, reply["error"])

    def test_hostile_submissions_are_refused_and_nothing_is_stored(self):
        demo = read(SECOND_GAME)
        bomb = "TANGLEBURR-DEMO 1\ntime-of-day 1\n" + "# " + "x" * 4000 + "\n" * 1
        bomb = bomb + ("# " + "x" * 4000 + "\n") * 2000  # 8 MB of comments, a few kB deflated
        cases = [
            ("a deflate bomb", link_of(bomb), None, 400, "the demo goes on past 262144 bytes"),
            ("a link to too long a demo", link_of(demo + "#" * 300000), None, 400,
             "past 262144 bytes"),
            ("an oversized upload", demo + "#" * 70000, None, 413, "too large"),
            ("a demo past the tick limit", read(PAST_100), None, 422, "past 3000 ticks"),
            ("a broken demo", demo.replace("key 1 ", "key 0 "), None, 400, ":"),
            ("malformed JSON", '{"demo": "TANGLEBURR', None, 400,
             "neither a demo (TANGLEBURR-DEMO 1) nor a run link"),
            ("JSON holding a demo", json.dumps({"demo": demo}), None, 400, "neither a demo"),
            ("an empty body", "", None, 400, "neither a demo"),
            ("a link that is not one", "https://x/#run=%%%", None, 400, "the run link"),
            ("a name with a control character", demo, "a\u0007b", 400, "control character"),
            ("a name with a line break", demo, "ann\nEvil: 1", 400, "control character"),
            ("a name too long", demo, "x" * 33, 400, "longer than 32 bytes"),
            ("a name that is blank", demo, " ann", 400, "blank"),
            ("a name that is not UTF-8", demo.encode(), b"\xff\xfe", 400, "not UTF-8"),
        ]
        for name, body, player, status, words in cases:
            with self.subTest(name):
                if isinstance(player, bytes):
                    path = "/api/runs?player=%ff%fe"
                    got, text, _ = self.board.request("POST", path, body)
                    self.assertRefused(got, json.loads(text), status, words)
                else:
                    self.assertRefused(*self.board.submit(body, player), status, words)
        self.assertEqual(self.board.runs(), [])
        self.assertEqual(self.stored_rows(), [])

    def test_an_endless_upload_is_cut_off_at_the_limit(self):
        # A chunked upload that would go on for ever: the board reads no more than its limit.
        chunk = b"key 1 57\n" * 1000
        request = (b"POST /api/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   (b"%x\r\n" % len(chunk) + chunk + b"\r\n") * 200)
        reply = self.board.raw(request)
        # Refused, or the connection closed while the upload still came in.
        self.assertRegex(reply.split("\r\n", 1)[0], r"^(HTTP/1\.1 413 .*|)$")
        self.assertEqual(self.board.runs(), [])
        self.assertEqual(self.stored_rows(), [])

    def test_malformed_http_is_refused(self):
        cases = [
            ("garbage", b"\x00\x01\x02 nonsense\r\n\r\n"),
            ("a bad length", b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n"),
            ("a length past the limit",
             b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n"),
            ("a bad chunk", b"POST /api/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked"
                            b"\r\n\r\nzz\r\nTANGLEBURR-DEMO 1\r\n0\r\n\r\n"),
            ("a header too long", b"GET / HTTP/1.1\r\nHost: x\r\nX: " + b"y" * 20000 +
             b"\r\n\r\n"),
        ]
        for name, data in cases:
            with self.subTest(name):
                status_line = self.board.raw(data).split("\r\n", 1)[0]
                self.assertRegex(status_line, r"^(HTTP/1\.1 4\d\d .*|)$")
        self.assertEqual(self.board.runs(), [])
        self.assertEqual(self.board.request("GET", "/api/daily")[0], 200)  # still serving

    def test_sql_and_html_in_names_are_kept_as_text_and_shown_escaped(self):
        names = ["x'); DROP TABLE runs; --", "<script>alert(1)</script>", 'a"b\\c &amp;',
                 "Zoë 🐍"]
        ids = []
        for name in names:
            status, reply = self.board.submit(read(SECOND_GAME), player=name)
            self.assertEqual(status, 201, reply)
            ids.append(reply["id"])
        for name, run_id in zip(names, ids):
            self.assertEqual(self.board.get_json(f"/api/runs/{run_id}")[1]["player"], name)
        status, page, headers = self.board.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/html"))
        self.assertNotIn("<script>", page)
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", page)
        self.assertIn("x&#39;); DROP TABLE runs; --", page)
        self.assertIn("a&quot;b\\c &amp;amp;", page)
        self.assertEqual(self.board.runs(), sorted(ids))

    def test_pages_of_other_origins_may_use_the_api_but_not_hide_runs(self):
        origin = {"Origin": "https://a-copy-of-the-game.example"}
        for method, path, body in [("POST", "/api/runs", read(SECOND_GAME)),
                                   ("POST", "/api/runs", "not a demo"),
                                   ("GET", "/api/board", None), ("GET", "/api/daily", None),
                                   ("GET", "/api/runs/999", None)]:
            with self.subTest(f"{method} {path}"):
                headers = dict(origin, **({"Content-Type": "text/plain"} if body else {}))
                _, _, answer = self.board.request(method, path, body, headers)
                self.assertEqual(answer.get("Access-Control-Allow-Origin"), "*")
                self.assertNotIn("Access-Control-Allow-Credentials", answer)
        status, _, answer = self.board.request("OPTIONS", "/api/runs", None, dict(
            origin, **{"Access-Control-Request-Method": "POST",
                       "Access-Control-Request-Headers": "content-type"}))
        self.assertEqual(status, 204)
        self.assertEqual(answer.get("Access-Control-Allow-Origin"), "*")
        self.assertEqual(answer.get("Access-Control-Allow-Headers"), "Content-Type")
        # Hiding needs Authorization, which no page is let send; the board's page is its own.
        self.assertNotIn("authorization", answer.get("Access-Control-Allow-Headers").lower())
        _, _, answer = self.board.request("GET", "/", None, origin)
        self.assertNotIn("Access-Control-Allow-Origin", answer)

    def test_the_rate_per_address_and_the_admin_token(self):
        self.assertEqual(self.board.stop(), (0, ""))
        token = os.path.join(self.folder, "token")
        with open(token, "w", encoding="utf-8") as file:
            file.write("s3cret\n")
        self.board = self.start(["--rate", "2", "--admin-token-file", token])
        answers = [self.board.submit(read(SECOND_GAME))[0] for _ in range(3)]
        self.assertEqual(answers, [201, 201, 429])
        first = self.board.runs()[0]
        for name, header, status in [("no token", {}, 403),
                                     ("a wrong one", {"Authorization": "Bearer s3cre"}, 403),
                                     ("the token", {"Authorization": "Bearer s3cret"}, 200)]:
            with self.subTest(name):
                self.assertEqual(self.board.request("POST", f"/api/runs/{first}/hide", b"",
                                                    header)[0], status)
        self.assertEqual(len(self.board.runs()), 1)
        self.assertEqual(self.board.get_json(f"/api/runs/{first}")[0], 404)


class Load(BoardCase):
    def test_a_hundred_clients_at_once_lose_nothing(self):
        start = threading.Barrier(100)
        replies = [None] * 100
        demos = [read(PAST_100), read(SECOND_GAME)]

        def client(i):
            start.wait()
            replies[i] = self.board.submit(demos[i % 2], player=f"client {i}")

        threads = [threading.Thread(target=client, args=(i,)) for i in range(100)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([status for status, _ in replies], [201] * 100)
        ids = sorted(reply["id"] for _, reply in replies)
        self.assertEqual(len(set(ids)), 100)
        self.assertEqual(self.board.runs(), ids)
        for i, (_, reply) in enumerate(replies):
            run = self.board.get_json(f"/api/runs/{reply['id']}")[1]
            self.assertEqual(run["player"], f"client {i}")
            self.assertEqual(run["verdict"], reply["verdict"])

    def test_kill_9_while_runs_come_in_loses_no_answered_run(self):
        answered = {}
        lock = threading.Lock()
        enough = threading.Event()
        demo = read(SECOND_GAME)

        def client(i):
            for k in range(200):  # bounded: the board is killed long before
                try:
                    status, reply = self.board.submit(demo, player=f"c{i}-{k}")
                except (OSError, ValueError, board_harness.http.client.HTTPException):
                    return  # the board is gone
                if status != 201:
                    return
                with lock:
                    answered[reply["id"]] = (f"c{i}-{k}", reply["verdict"])
                    if len(answered) >= 150:
                        enough.set()

        threads = [threading.Thread(target=client, args=(i,)) for i in range(16)]
        for thread in threads:
            thread.start()
        enough.wait(timeout=300)
        self.board.kill()
        for thread in threads:
            thread.join()
        self.assertGreaterEqual(len(answered), 150)
        self.board = self.start()
        for run_id, (player, verdict) in sorted(answered.items()):
            status, run = self.board.get_json(f"/api/runs/{run_id}")
            self.assertEqual(status, 200, run_id)
            self.assertEqual((run["player"], run["verdict"]), (player, verdict))
        # Whatever was stored beyond the answered runs is whole: every stored run replays to
        # the verdict it was stored with.
        rows = self.stored_rows()
        self.assertGreaterEqual(len(rows), len(answered))
        self.assertEqual(self.board.stop(), (0, ""))
        reverified = subprocess.run([BOARD, "--reverify", "--database", self.database, "--key",
                                     self.key], capture_output=True, text=True)
        self.assertEqual(reverified.returncode, 0, reverified.stdout + reverified.stderr)
        self.assertIn(f"{len(rows)} runs replayed, 0 verdicts changed", reverified.stdout)


class Archive(BoardCase):
    def test_the_archive_imported_replays_to_its_verdicts_and_a_changed_one_is_listed(self):
        self.assertEqual(self.board.stop(), (0, ""))
        archive = os.path.join(SOURCE, "tests", "board", "archive")
        demos = sorted(name for name in os.listdir(archive) if name.endswith(".demo"))
        self.assertGreaterEqual(len(demos), 200)
        options = ["--database", self.database, "--key", self.key]
        imported = subprocess.run([BOARD, "--import", archive] + options, capture_output=True,
                                  text=True)
        self.assertEqual(imported.returncode, 0, imported.stderr)
        self.assertEqual(imported.stdout, f"{len(demos)} runs imported\n")
        reverified = subprocess.run([BOARD, "--reverify"] + options, capture_output=True,
                                    text=True)
        self.assertEqual(reverified.returncode, 0, reverified.stdout + reverified.stderr)
        self.assertEqual(reverified.stdout, f"{len(demos)} runs replayed, 0 verdicts changed\n")
        # Each run is on the board with the best score and player its demo and name give.
        self.board = self.start()
        board = self.board.get_json("/api/board?limit=1000")[1]["runs"]
        self.assertEqual(len(board), len(demos))
        for run in board[:20]:
            stored = self.board.get_json(f"/api/runs/{run['id']}")[1]
            self.assertEqual(run["score"], stored["verdict"]["best"])
            self.assertEqual(stored["demo"], read(f"tests/board/archive/{run['player']}.demo"))
        self.assertEqual(self.board.stop(), (0, ""))
        # A verdict that no longer follows from its demo is listed, and the status says so.
        first, verdict = self.stored_rows()[0]
        changed = verdict.replace('"trace_crc":"', '"trace_crc":"0', 1)
        if STORE == "sqlite":
            with sqlite3.connect(self.database[len("sqlite:"):]) as db:
                db.execute("UPDATE runs SET verdict = ? WHERE id = ?", (changed, first))
        else:
            name = self.database.split("///", 1)[1].split("?", 1)[0]
            POSTGRES.psql(name, "UPDATE runs SET verdict = '" + changed.replace("'", "''") +
                          f"' WHERE id = {first}")
        reverified = subprocess.run([BOARD, "--reverify"] + options, capture_output=True,
                                    text=True)
        self.assertEqual(reverified.returncode, 1, reverified.stdout + reverified.stderr)
        self.assertIn(f"run {first}: the verdict changed", reverified.stdout)
        self.assertTrue(reverified.stdout.endswith(
            f"{len(demos)} runs replayed, 1 verdicts changed\n"), reverified.stdout)


class Schema(BoardCase):
    def test_migrations_are_applied_once_and_the_board_restarts_on_its_data(self):
        status, reply = self.board.submit(read(SECOND_GAME))
        self.assertEqual(status, 201)
        self.assertEqual(self.board.stop(), (0, ""))
        self.board = self.start()
        self.assertEqual(self.board.get_json(f"/api/runs/{reply['id']}")[1]["verdict"],
                         reply["verdict"])
        if STORE == "sqlite":
            with sqlite3.connect(self.database[len("sqlite:"):]) as db:
                versions = [row[0] for row in db.execute("SELECT version FROM schema_migrations")]
                mode = db.execute("PRAGMA journal_mode").fetchone()[0]
            self.assertEqual(mode, "wal")
        else:
            name = self.database.split("///", 1)[1].split("?", 1)[0]
            versions = [int(v) for v in POSTGRES.psql(
                name, "SELECT version FROM schema_migrations ORDER BY version").split()]
        self.assertEqual(versions, list(range(1, len(versions) + 1)))
        self.assertGreaterEqual(len(versions), 1)

    @unittest.skipUnless(STORE == "postgres", "PostgreSQL's server restarting")
    def test_the_board_goes_on_once_postgresql_is_back(self):
        demo = read(SECOND_GAME)
        self.assertEqual(self.board.submit(demo)[0], 201)
        POSTGRES.stop()
        POSTGRES.start()
        # The connection's loss is found by the next requests, each refused whole (500, nothing
        # stored) until libpqxx has connected again.
        answers = []
        while len(answers) < 10 and (not answers or answers[-1][0] != 201):
            answers.append(self.board.submit(demo))
        self.assertEqual(answers[-1][0], 201, answers)
        for status, reply in answers[:-1]:
            self.assertEqual(status, 500, reply)
            self.assertIn("the run could not be stored", reply["error"])
        self.assertEqual(len(self.stored_rows()), 2)
        self.assertEqual(self.board.runs(), [row[0] for row in self.stored_rows()])

    def test_a_second_board_cannot_take_the_port_of_a_running_one(self):
        # Else the kernel would share the port's connections between the two at random.
        other = os.path.join(self.folder, "other.db")
        result = subprocess.run([BOARD, "--listen", f"127.0.0.1:{self.board.port}", "--database",
                                 "sqlite:" + other, "--key", self.key], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr),
                         (1, f"tangleburr-board: cannot listen on 127.0.0.1:{self.board.port}\n"))
        self.assertEqual(self.board.request("GET", "/api/daily")[0], 200)

    def test_a_bad_database_is_one_line_and_status_1(self):
        for database in ["sqlite:" + os.path.join(self.folder, "no", "such", "folder.db"),
                         "mysql://x", "postgresql:///nothing?host=/nonexistent&port=1"]:
            with self.subTest(database):
                result = subprocess.run([BOARD, "--database", database, "--key", self.key,
                                         "--listen", "127.0.0.1:1"], capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stderr.startswith("tangleburr-board: "), result.stderr)


def main():
    global POSTGRES
    if STORE not in ("sqlite", "postgres"):
        print(__doc__, file=sys.stderr)
        return 2
    if STORE == "postgres":
        if not board_harness.postgres_installed():
            print(f"skipped: PostgreSQL 15 is not installed ({board_harness.POSTGRES_BIN}; "
                  "Debian package postgresql)")
            return 77
        POSTGRES = board_harness.PrivatePostgres()
    try:
        program = unittest.main(argv=[sys.argv[0]] + sys.argv[6:], exit=False, verbosity=2)
        return 0 if program.result.wasSuccessful() else 1
    finally:
        if POSTGRES is not None:
            POSTGRES.close()


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""tools/serve_site.py as a browser meets it: types, gzip when asked for, ETags that a rebuild
with older files still changes, 304 for an unchanged file, 404 outside the site.

    serve_site_test.py SOURCE_DIR
"""

import gzip
import http.client
import os
import re
import subprocess
import sys
import tempfile
import time


def get(port, path, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request("GET", path, headers=headers or {})
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, dict(response.getheaders()), body


def main():
    source = sys.argv[1]
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory() as site:
        files = {"index.html": b"<!doctype html>" + b"x" * 2000, "page.js": b"'use strict';\n" * 100,
                 "tangleburr.wasm": b"\0asm" + b"\1" * 3000, "icon-256.png": b"\x89PNG" + b"2" * 99}
        for name, body in files.items():
            with open(os.path.join(site, name), "wb") as file:
                file.write(body)
        with open(os.path.join(os.path.dirname(site), "secret"), "w") as file:
            file.write("outside")
        # Port 0: the system chooses a free one as the server binds it, and the server says
        # which (no other process can take it in between).
        server = subprocess.Popen([sys.executable, os.path.join(source, "tools/serve_site.py"),
                                   "--directory", site, "--port", "0"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            where = server.stdout.readline().decode()  # the line that says where it serves
            port = int(re.search(r"http://127\.0\.0\.1:(\d+)/", where).group(1))
            for path, kind in (("/", "text/html"), ("/page.js", "text/javascript"),
                               ("/tangleburr.wasm", "application/wasm")):
                status, headers, body = get(port, path, {"Accept-Encoding": "gzip, br"})
                name = "index.html" if path == "/" else path[1:]
                check(status == 200, f"{path}: {status}")
                check(headers.get("Content-Type", "").startswith(kind), f"{path}: {headers}")
                check(headers.get("Content-Encoding") == "gzip", f"{path}: not compressed")
                check(gzip.decompress(body) == files[name], f"{path}: not the file")
                check(len(body) < len(files[name]) / 2, f"{path}: hardly compressed")
                check(headers.get("Cache-Control") == "no-cache", f"{path}: {headers}")
                check("Accept-Encoding" in headers.get("Vary", ""), f"{path}: no Vary")
            status, headers, body = get(port, "/page.js")
            check(status == 200 and "Content-Encoding" not in headers and body == files["page.js"],
                  "without Accept-Encoding: the file as it is")
            tag = headers["ETag"]
            status, _, body = get(port, "/page.js", {"If-None-Match": tag})
            check(status == 304 and body == b"", f"an unchanged file: {status}")
            status, headers, _ = get(port, "/icon-256.png", {"Accept-Encoding": "gzip"})
            check(headers.get("Content-Type") == "image/png" and
                  "Content-Encoding" not in headers, f"a PNG is not compressed again: {headers}")
            # A rebuild whose file is older than the one the browser has: a new tag all the same.
            path = os.path.join(site, "page.js")
            with open(path, "wb") as file:
                file.write(b"'use strict'; // rebuilt\n")
            os.utime(path, (time.time() - 86400, time.time() - 86400))
            status, headers, body = get(port, "/page.js", {"If-None-Match": tag})
            check(status == 200 and body == b"'use strict'; // rebuilt\n",
                  f"an older rebuild was taken for the cached file: {status}")
            for missing in ("/nothing.js", "/x.demo", "/../secret", "/%2e%2e/secret"):
                status, _, body = get(port, missing)
                check(status == 404 and b"outside" not in body, f"{missing}: {status}")
        finally:
            server.terminate()
            server.wait(10)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

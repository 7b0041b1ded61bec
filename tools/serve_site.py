#!/usr/bin/env python3
"""Serves the built web page (build/web/site) on 127.0.0.1, as a web server in front of it
would: each file with its type, gzip-compressed when the browser takes it (compressed once per
version of the file and kept), an ETag from the file's contents, and "Cache-Control: no-cache",
so that the browser keeps the files but asks each time whether they changed (a rebuild is seen
at once, whatever the files' dates). Anything that is not a file of the site is a 404.
With --count FILE it appends a line for each answer to FILE: the path asked for, the status and
the bytes sent (headers and body), which is how a visit's transfer is counted at the server.

    serve_site.py [--directory DIR] [--port PORT] [--count FILE]
"""

import argparse
import gzip
import hashlib
import http.server
import os
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".demo": "text/plain; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
}
COMPRESSED = {".html", ".js", ".wasm", ".webmanifest", ".svg", ".demo", ".txt"}


class Files:
    """The site's files, read and compressed once per version (size and modification time)."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.cache = {}

    def get(self, url_path):
        name = urllib.parse.unquote(url_path.split("?", 1)[0])
        if name.endswith("/"):
            name += "index.html"
        path = os.path.realpath(os.path.join(self.root, name.lstrip("/")))
        if not path.startswith(self.root + os.sep) or not os.path.isfile(path):
            return None
        info = os.stat(path)
        key = (path, info.st_size, info.st_mtime_ns)
        if key not in self.cache:
            with open(path, "rb") as file:
                body = file.read()
            extension = os.path.splitext(path)[1]
            packed = (gzip.compress(body, compresslevel=9, mtime=0)
                      if extension in COMPRESSED else None)
            tag = '"' + hashlib.sha256(body).hexdigest()[:20] + '"'
            self.cache = {k: v for k, v in self.cache.items() if k[0] != path}
            self.cache[key] = (body, packed, tag, TYPES.get(extension, "application/octet-stream"))
        return self.cache[key]


class CountingWriter:
    """The connection's writer, counting the bytes written through it since the last take()."""

    def __init__(self, inner):
        self.inner = inner
        self.written = 0

    def write(self, data):
        self.written += len(data)
        return self.inner.write(data)

    def flush(self):
        self.inner.flush()

    def take(self):
        written, self.written = self.written, 0
        return written

    def __getattr__(self, name):
        return getattr(self.inner, name)


class Handler(http.server.BaseHTTPRequestHandler):
    files = None
    count = None  # the file that the answers are counted into, or None
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        if self.count is not None:
            self.wfile = CountingWriter(self.wfile)

    def counted(self, status):
        if self.count is not None:
            with open(self.count, "a", encoding="utf-8") as file:
                file.write(f"{self.path} {status} {self.wfile.take()}\n")

    def do_GET(self):
        self.counted(self.answer(True))

    def do_HEAD(self):
        self.counted(self.answer(False))

    def answer(self, with_body):
        found = self.files.get(self.path)
        if found is None:
            body = b"not found\n"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if with_body:
                self.wfile.write(body)
            self.wfile.flush()
            return 404
        body, packed, tag, kind = found
        gzip_taken = packed is not None and "gzip" in self.headers.get("Accept-Encoding", "")
        tags = self.headers.get("If-None-Match", "")
        gzip_tag = tag[:-1] + '-gz"'
        this_tag = gzip_tag if gzip_taken else tag
        if this_tag in [t.strip() for t in tags.split(",")]:
            self.send_response(304)
            self.send_header("ETag", this_tag)
            self.send_header("Cache-Control", "no-cache")
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            self.wfile.flush()
            return 304
        content = packed if gzip_taken else body
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(content)))
        self.send_header("Cache-Control", "no-cache")
        self.send_header("ETag", this_tag)
        self.send_header("X-Content-Type-Options", "nosniff")
        if packed is not None:
            self.send_header("Vary", "Accept-Encoding")
        if gzip_taken:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        if with_body:
            self.wfile.write(content)
        self.wfile.flush()
        return 200

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        sys.stderr.write("%s %s\n" % (self.address_string(), format % args))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--directory", default="build/web/site")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--count", help="append each answer's path, status and bytes to this file")
    options = parser.parse_args()
    Handler.files = Files(options.directory)
    Handler.count = options.count
    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    print(f"Serving the page at http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops)",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

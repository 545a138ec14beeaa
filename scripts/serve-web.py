#!/usr/bin/env python3
"""Serves a static site, compressed where the browser accepts it.

    scripts/serve-web.py [--compress] [--bind ADDRESS] [--port PORT] FOLDER

A file with a gzip copy beside it (NAME.gz, no older than NAME) goes out as
that copy with Content-Encoding gzip when the request's Accept-Encoding
allows gzip; otherwise, and for every other file, as it is. --compress first
writes those copies for the site's text, scripts and WebAssembly. Once
listening, prints "Serving FOLDER on http://ADDRESS:PORT/" (with the port
chosen, for port 0) and serves until stopped.
"""
import argparse
import gzip
import http.server
import os
import sys

COMPRESSED_SUFFIXES = (".html", ".js", ".mjs", ".css", ".wasm", ".json", ".webmanifest",
                       ".svg", ".txt", ".ico")


def accepts_gzip(header):
    """Whether an Accept-Encoding value allows gzip: named, or by "*", with a
    quality above zero."""
    named = None
    wildcard = None
    for item in header.split(","):
        coding, _, parameters = item.strip().partition(";")
        coding = coding.strip().lower()
        quality = 1.0
        for parameter in parameters.split(";"):
            key, _, value = parameter.strip().partition("=")
            if key.strip().lower() == "q":
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        if coding in ("gzip", "x-gzip"):
            named = quality > 0 if named is None else named or quality > 0
        elif coding == "*":
            wildcard = quality > 0
    if named is not None:
        return named
    return bool(wildcard)


def compress_site(folder):
    """Writes NAME.gz beside each compressible file whose copy is missing or
    older than the file."""
    for directory, _, names in os.walk(folder):
        for name in names:
            if not name.endswith(COMPRESSED_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            copy = path + ".gz"
            if os.path.exists(copy) and os.stat(copy).st_mtime >= os.stat(path).st_mtime:
                continue
            with open(path, "rb") as source:
                data = source.read()
            with open(copy + ".part", "wb") as target:
                target.write(gzip.compress(data, compresslevel=9, mtime=0))
            os.replace(copy + ".part", copy)


class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        # What a cache keeps depends on the request's Accept-Encoding.
        self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        copy = path + ".gz"
        if (os.path.isfile(path) and os.path.isfile(copy)
                and os.stat(copy).st_mtime >= os.stat(path).st_mtime
                and accepts_gzip(self.headers.get("Accept-Encoding", ""))):
            try:
                file = open(copy, "rb")
            except OSError:
                return super().send_head()
            stat = os.fstat(file.fileno())
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(stat.st_size))
            self.send_header("Last-Modified", self.date_time_string(int(os.stat(path).st_mtime)))
            self.end_headers()
            return file
        return super().send_head()


def main():
    parser = argparse.ArgumentParser(description="Serves a static site, gzip where accepted.")
    parser.add_argument("folder")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--compress", action="store_true",
                        help="first write a gzip copy beside each text, script and WebAssembly file")
    arguments = parser.parse_args()
    folder = os.path.abspath(arguments.folder)
    if arguments.compress:
        compress_site(folder)

    def handler(*handler_arguments, **keywords):
        return Handler(*handler_arguments, directory=folder, **keywords)

    server = http.server.ThreadingHTTPServer((arguments.bind, arguments.port), handler)
    address, port = server.server_address[:2]
    print(f"Serving {folder} on http://{address}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

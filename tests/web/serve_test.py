#!/usr/bin/env python3
"""The site's server: each file goes out gzip-compressed exactly where the
request's Accept-Encoding allows it and a current copy is there, and as it is
otherwise.

    serve_test.py SERVER FOLDER

SERVER is scripts/serve-web.py; FOLDER, emptied first, holds the test's site.
"""
import gzip
import http.client
import os
import shutil
import subprocess
import sys
import threading
import time
import unittest

SERVER = None
FOLDER = None

PAGE = b"<!doctype html><title>page</title>" + b"<p>the same line again</p>" * 200
SCRIPT = b"console.log('a script');\n" * 100
WASM = bytes(range(256)) * 16
OLD = b"a file changed after its copy was made\n" * 50


class Server:
    """The server on its own port over the folder, stopped on leaving."""

    def __init__(self, folder, *options):
        self.process = subprocess.Popen(
            [sys.executable, SERVER, "--port", "0", *options, folder],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = []
        reader = threading.Thread(target=lambda: line.append(self.process.stdout.readline()))
        reader.daemon = True
        reader.start()
        reader.join(timeout=20)
        if not line or "http://" not in line[0]:
            self.stop()
            raise AssertionError("the server did not say where it listens: %r" % line)
        self.port = int(line[0].strip().rstrip("/").rsplit(":", 1)[1])

    def get(self, path, encoding=None, method="GET"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        headers = {} if encoding is None else {"Accept-Encoding": encoding}
        connection.request(method, path, headers=headers)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


def write(name, data):
    with open(os.path.join(FOLDER, name), "wb") as file:
        file.write(data)


class ServeCompressed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(FOLDER, ignore_errors=True)
        os.makedirs(FOLDER)
        write("index.html", PAGE)
        write("program.js", SCRIPT)
        write("program.wasm", WASM)
        write("old.txt", OLD)
        write("picture.png", b"\x89PNG not text")
        cls.server = Server(FOLDER, "--compress")
        # A file made newer than its copy: the copy no longer says what it holds.
        write("old.txt", OLD + b"and a new line\n")
        later = time.time() + 10
        os.utime(os.path.join(FOLDER, "old.txt"), (later, later))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_each_file_by_what_the_request_accepts(self):
        cases = [
            # path, Accept-Encoding, compressed, the bytes it stands for, type
            ("/", "gzip, deflate, br", True, PAGE, "text/html"),
            ("/index.html", "gzip", True, PAGE, "text/html"),
            ("/program.js", "br;q=1.0, gzip;q=0.8", True, SCRIPT, "javascript"),
            ("/program.wasm", "*", True, WASM, "application/wasm"),
            ("/program.wasm", "x-gzip", True, WASM, "application/wasm"),
            ("/index.html", None, False, PAGE, "text/html"),
            ("/index.html", "identity", False, PAGE, "text/html"),
            ("/index.html", "br, deflate", False, PAGE, "text/html"),
            ("/index.html", "gzip;q=0", False, PAGE, "text/html"),
            ("/index.html", "gzip;q=0, *", False, PAGE, "text/html"),
            ("/index.html", "*;q=0", False, PAGE, "text/html"),
            ("/old.txt", "gzip", False, OLD + b"and a new line\n", "text/plain"),
            ("/picture.png", "gzip", False, b"\x89PNG not text", "image/png"),
        ]
        for path, encoding, compressed, original, kind in cases:
            with self.subTest(path=path, encoding=encoding):
                response, body = self.server.get(path, encoding)
                self.assertEqual(response.status, 200)
                self.assertIn(kind, response.getheader("Content-Type", ""))
                self.assertIn("Accept-Encoding", response.getheader("Vary", ""))
                self.assertEqual(int(response.getheader("Content-Length")), len(body))
                if compressed:
                    self.assertEqual(response.getheader("Content-Encoding"), "gzip")
                    self.assertLess(len(body), len(original))
                    self.assertEqual(gzip.decompress(body), original)
                else:
                    self.assertIsNone(response.getheader("Content-Encoding"))
                    self.assertEqual(body, original)

    def test_head_and_missing_files(self):
        response, body = self.server.get("/program.js", "gzip", method="HEAD")
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Content-Encoding"), "gzip")
        self.assertEqual(body, b"")
        self.assertEqual(int(response.getheader("Content-Length")),
                         os.path.getsize(os.path.join(FOLDER, "program.js.gz")))
        response, _ = self.server.get("/absent.js", "gzip")
        self.assertEqual(response.status, 404)
        self.assertIsNone(response.getheader("Content-Encoding"))

    def test_no_copies_without_compress(self):
        # Started without --compress over a folder with no copies, the server
        # sends every file as it is.
        plain = FOLDER + "-plain"
        shutil.rmtree(plain, ignore_errors=True)
        os.makedirs(plain)
        with open(os.path.join(plain, "index.html"), "wb") as file:
            file.write(PAGE)
        server = Server(plain)
        try:
            response, body = server.get("/index.html", "gzip")
        finally:
            server.stop()
        self.assertIsNone(response.getheader("Content-Encoding"))
        self.assertEqual(body, PAGE)
        self.assertEqual(os.listdir(plain), ["index.html"])


if __name__ == "__main__":
    SERVER, FOLDER = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)

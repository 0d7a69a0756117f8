#!/usr/bin/env python3
"""Serves the files of one folder on 127.0.0.1 with byte ranges, as a media server does, so the
player can seek. GET /__seen answers the request targets seen so far, one a line; GET /__direct
those that came without a Via header, the one a proxy such as tinyproxy adds. Prints the port on
the first line of standard output; runs until killed.

With --tls it speaks https, with a certificate of its own for 127.0.0.1.

Usage: media_server.py FOLDER [--tls]"""
import http.server
import os
import ssl
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fake_provider"))
import certs  # noqa: E402

SEEN = []
DIRECT = []
SEEN_LOCK = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_head(self):
        if self.path in ("/__seen", "/__direct"):
            with SEEN_LOCK:
                targets = SEEN if self.path == "/__seen" else DIRECT
                body = "".join(target + "\n" for target in targets).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return None
        with SEEN_LOCK:
            SEEN.append(self.path)
            if "Via" not in self.headers:
                DIRECT.append(self.path)
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return None
        size = os.path.getsize(path)
        start, end = 0, size - 1
        ranged = False
        header = self.headers.get("Range", "")
        if header.startswith("bytes="):
            first, _, last = header[6:].split(",")[0].partition("-")
            try:
                if first:
                    start = int(first)
                    end = int(last) if last else size - 1
                else:
                    start = max(0, size - int(last))
                ranged = True
            except ValueError:
                ranged = False
        if ranged and (start >= size or start > end):
            self.send_response(416)
            self.send_header("Content-Range", f"bytes */{size}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        end = min(end, size - 1)
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Accept-Ranges", "bytes")
        if ranged:
            self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        body = open(path, "rb")
        body.seek(start)
        self.remaining = end - start + 1
        return body

    def copyfile(self, source, target):
        remaining = self.remaining
        while remaining > 0:
            chunk = source.read(min(65536, remaining))
            if not chunk:
                break
            try:
                target.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                break
            remaining -= len(chunk)


def main():
    folder = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if "--tls" in sys.argv[2:]:
        with tempfile.TemporaryDirectory() as made:
            files = certs.make(made)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(files["cert"], files["key"])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    os.chdir(folder)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

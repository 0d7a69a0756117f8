#!/usr/bin/env python3
"""Loopback test peer for the network tests: images of any size, redirects, error pages, slow and
truncated replies. Counts every request it serves; prints "PORT <n>" once it listens.

Paths (the query selects the variant):
  /img?size=N&type=T        N bytes of body, Content-Type T (absent when type=none)
  /img?size=N&declared=M    claims Content-Length M
  /img?size=N&nolength=1    no Content-Length; the body ends when the connection closes
  /png?w=W&h=H              a real W x H PNG
  /status?code=C&type=T     status C with an HTML page, typed T (text/html when absent)
  /redirect?to=URL&code=C   redirect to URL
  /chain?n=K                K redirects to itself, then an image
  /slow?s=S                 waits S seconds before answering
  /short                    claims 1000 bytes, sends 10 and closes
  /gzip                     a gzip-encoded text body
  /echo                     the request's headers as JSON
  /__hits                   {"hits", "connections", "max_inflight"} (not counted;
                            max_inflight: most /slow requests waiting at once)
"""
import argparse
import gzip
import json
import socket
import sys
import struct
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

LOCK = threading.Lock()
HITS = 0
CONNECTIONS = 0
INFLIGHT = 0
MAX_INFLIGHT = 0


def png(width, height):
    """A real PNG, width x height, opaque red: something a web view can decode."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        global CONNECTIONS
        super().setup()
        with LOCK:
            CONNECTIONS += 1

    def log_message(self, *args):
        pass

    def send_body(self, code, body, ctype="image/png", extra=None):
        self.send_response(code)
        if ctype is not None:
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:  # the client stopped reading on purpose (limits, time-outs)
            self.close_connection = True

    def do_GET(self):
        global HITS, INFLIGHT, MAX_INFLIGHT
        parts = urlsplit(self.path)
        # Byte for byte: each escaped byte is one character, written back as that byte.
        q = {k: v[0] for k, v in parse_qs(parts.query, keep_blank_values=True,
                                          encoding="latin-1").items()}
        path = parts.path
        if path == "/__hits":
            with LOCK:
                body = json.dumps({"hits": HITS, "connections": CONNECTIONS,
                                   "max_inflight": MAX_INFLIGHT}).encode()
            return self.send_body(200, body, "application/json")
        with LOCK:
            HITS += 1
        if path == "/img":
            size = int(q.get("size", "16"))
            ctype = q.get("type", "image/png")
            body = bytes((i * 7 + 3) % 256 for i in range(min(size, 4096)))
            body = (body * (size // max(len(body), 1) + 1))[:size]
            if "declared" in q:
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", q["declared"])
                self.end_headers()
                try:
                    self.wfile.write(body)
                except OSError:
                    pass
                self.close_connection = True
                return
            if "nolength" in q:
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)
                self.close_connection = True
                return
            return self.send_body(200, body, None if ctype == "none" else ctype)
        if path == "/png":
            return self.send_body(200, png(int(q.get("w", "2")), int(q.get("h", "2"))), "image/png")
        if path == "/status":
            code = int(q.get("code", "404"))
            if code in (204, 304):  # never a body: a kept-alive connection stays in step
                self.send_response(code)
                self.end_headers()
                return
            return self.send_body(code, b"<html>not found</html>", q.get("type", "text/html"))
        if path == "/redirect":
            code = int(q.get("code", "302"))
            return self.send_body(code, b"", "text/plain", {"Location": q["to"]})
        if path == "/chain":
            n = int(q.get("n", "0"))
            if n <= 0:
                return self.send_body(200, b"chain-end", "image/gif")
            return self.send_body(302, b"", "text/plain", {"Location": "/chain?n=%d" % (n - 1)})
        if path == "/slow":
            # Counted while waiting only: the count drops before the reply leaves, so a client
            # that sends its next request at once is never counted twice.
            with LOCK:
                INFLIGHT += 1
                MAX_INFLIGHT = max(MAX_INFLIGHT, INFLIGHT)
            time.sleep(float(q.get("s", "15")))
            with LOCK:
                INFLIGHT -= 1
            return self.send_body(200, b"late", "image/png")
        if path == "/short":
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
            return
        if path == "/gzip":
            body = gzip.compress(b"decoded text " * 50)
            return self.send_body(200, body, "text/plain", {"Content-Encoding": "gzip"})
        if path == "/echo":
            body = json.dumps({"path": self.path, "headers": dict(self.headers.items())}).encode()
            return self.send_body(200, body, "application/json")
        return self.send_body(404, b"", "text/plain")


class V6Server(ThreadingHTTPServer):
    address_family = socket.AF_INET6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--also-v6", action="store_true", help="serve ::1 on the same port too")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="serve HTTPS")
    args = parser.parse_args()
    servers = []
    for _ in range(20):
        first = ThreadingHTTPServer((args.host, 0), Handler)
        port = first.server_address[1]
        if not args.also_v6:
            servers = [first]
            break
        try:
            second = V6Server(("::1", port), Handler)
            servers = [first, second]
            break
        except OSError:
            first.server_close()
    if args.tls:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        for server in servers:
            server.socket = context.wrap_socket(server.socket, server_side=True)
    for server in servers:
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % servers[0].server_address[1], flush=True)
    try:
        sys.stdin.read()  # ends when the test closes our standard input or goes away
    finally:
        for server in servers:
            server.shutdown()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Loopback peer of the end-to-end tests: channel logos and posters as real PNGs.

  /logo/RRGGBB.png     a 64 x 64 logo: a square of that colour with a lighter centre
  /poster/RRGGBB.png   a 120 x 180 poster of that colour, darker towards the bottom
  /__hits              {"hits": n}: image requests served so far (not counted)
  /__refused           ["<method> <target>", ...]: the requests it refused (404 for other paths,
                       502 for CONNECT), so that as the upstream of a proxy it stands in for the
                       outside world and tells a test what the program tried to reach there
Prints "PORT <n>" once it listens.
"""
import argparse
import json
import re
import struct
import sys
import threading
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

LOCK = threading.Lock()
HITS = 0
REFUSED = []
PATH = re.compile(r"^/(logo|poster)/([0-9a-fA-F]{6})\.png$")


def png(width, height, pixel):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def logo(rgb):
    light = tuple(min(255, c + 90) for c in rgb)
    return png(64, 64, lambda x, y: light if 18 <= x < 46 and 18 <= y < 46 else rgb)


def poster(rgb):
    return png(120, 180, lambda x, y: tuple(int(c * (1 - y / 260)) for c in rgb))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, body, ctype):
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def refuse(self, status):
        with LOCK:
            REFUSED.append(f"{self.command} {self.path}")
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def do_CONNECT(self):
        self.refuse(502)

    def do_GET(self):
        global HITS
        path = urlsplit(self.path).path
        if path in ("/__hits", "/__refused"):
            with LOCK:
                body = json.dumps({"hits": HITS} if path == "/__hits" else REFUSED).encode()
            self.reply(body, "application/json")
            return
        match = PATH.match(path)
        if not match:
            self.refuse(404)
            return
        with LOCK:
            HITS += 1
        rgb = tuple(bytes.fromhex(match.group(2)))
        self.reply(logo(rgb) if match.group(1) == "logo" else poster(rgb), "image/png")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    server = ThreadingHTTPServer((args.host, 0), Handler)
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())

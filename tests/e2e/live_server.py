#!/usr/bin/env python3
"""A live channel on 127.0.0.1: serves one MPEG-TS file at its own bitrate, without a length, as a
live source does. Prints "PORT <n>" first and "GET <path>" for every request. The line "cut" on
standard input ends every stream under way, and every later request is answered 503, so that a
player sees the source die and each of its reconnects is counted.

Usage: live_server.py FILE SECONDS"""
import http.server
import os
import sys
import threading
import time

CHUNK = 16384
# A burst at the start, as a live server keeps a little of its stream ready.
HEAD_SECONDS = 1.0

cut = threading.Event()
print_lock = threading.Lock()


def say(line):
    with print_lock:
        print(line, flush=True)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    data = b""
    rate = 1.0

    def log_message(self, *args):
        pass

    def do_GET(self):
        say(f"GET {self.path}")
        if cut.is_set():
            self.send_error(503)
            return
        self.send_response(200)
        self.send_header("Content-Type", "video/mp2t")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        start = time.monotonic()
        sent = 0
        while sent < len(self.data) and not cut.is_set():
            due = int((time.monotonic() - start + HEAD_SECONDS) * self.rate)
            if sent >= due:
                time.sleep(0.02)
                continue
            chunk = self.data[sent:sent + min(CHUNK, due - sent)]
            try:
                self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                return
            sent += len(chunk)


def main():
    path, seconds = sys.argv[1], float(sys.argv[2])
    with open(path, "rb") as f:
        Handler.data = f.read()
    Handler.rate = len(Handler.data) / seconds
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    say(f"PORT {server.server_address[1]}")
    for line in sys.stdin:
        if line.strip() == "cut":
            cut.set()
            say("CUT")
    # Standard input closed: the test is done with us.
    server.shutdown()
    os._exit(0)


if __name__ == "__main__":
    main()

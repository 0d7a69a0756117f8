#!/usr/bin/env python3
"""Loopback peer of the playlist download tests: generated bodies of any size, streamed, with or
without Content-Length, gzip-encoded, statuses, slow and stalled replies. Prints "PORT <n>" once it
listens; ends when its standard input closes.

Paths (the query selects the variant):
  /list?size=N                N bytes of the filler pattern with Content-Length
  /list?size=N&chunked=1      the same, chunked (no length announced)
  /list?size=N&declared=M     claims Content-Length M, sends N bytes and closes
  /entries?n=K&gzip=1         K generated entries, gzip-encoded, Content-Length of the encoded body
  /entries?n=K&gzip=1&chunked=1   the same, chunked
  /entries?n=K&coding=C       encoded with C: gzip, deflate (a zlib stream) or rawdeflate
  /entries?...&close=1        no length: the body ends when the connection closes
  /entries?...&cut=B          only the first B bytes of the encoded body (B < 0: all but the
                              last -B), then the close
  /entries?...&members=M      gzip: the entries in M members one after another
  /entries?...&empty_first=1  gzip: an empty member ahead of the others
  /entries?...&trail=H        the bytes H (hex) after the encoded body
  /entries?...&length2=M      a second Content-Length header of M ("same": the true length)
                              ahead of the true one
  /status?code=C              status C with a short page
  /bytes?hex=H                the bytes H (hex) as the body
  /stall?size=N&declared=M    sends N bytes of a body of M, then waits (at most 60 s)
  /stall-head                 reads the request and never answers (at most 60 s)
  /redirect?to=PATH           302 to PATH on this server, with a body of its own
"""
import argparse
import gzip
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

FILLER = b"#EXTINF:-1 tvg-id=\"filler\",Filler 64\nhttp://127.0.0.1/filler.ts\n"  # 64 bytes
PIECE = 64 * 1024
STALL_S = 60


def filler(size):
    """size bytes of FILLER repeated, cut at size, in pieces."""
    block = FILLER * (PIECE // len(FILLER))
    while size > 0:
        piece = block[:min(size, len(block))]
        size -= len(piece)
        yield piece


def entries(count):
    """count entries whose numbers vary, so gzip cannot shrink them to almost nothing."""
    lines = []
    for i in range(count):
        lines.append('#EXTINF:-1 tvg-id="c%d" group-title="G%d",Channel %d\nhttp://127.0.0.1/%d/%d.ts\n'
                     % (i, i % 97, i, i * 7919 % 100003, i * 104729 % 1000003))
    return "".join(lines).encode()


def encode(body, coding, members=1, empty_first=False):
    if coding == "gzip":
        step = -(-len(body) // members)
        parts = [body[i:i + step] for i in range(0, len(body), step)] or [b""]
        if empty_first:
            parts.insert(0, b"")
        return b"".join(gzip.compress(part, 6) for part in parts)
    packer = zlib.compressobj(6, zlib.DEFLATED, -15 if coding == "rawdeflate" else 15)
    return packer.compress(body) + packer.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, pieces, length=None, chunked=False, extra=()):
        self.send_response(200)
        self.send_header("Content-Type", "audio/x-mpegurl")
        for name, value in extra:
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        for piece in pieces:
            if chunked:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            else:
                self.wfile.write(piece)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def do_GET(self):
        parts = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(parts.query).items()}
        chunked = query.get("chunked") == "1"
        try:
            if parts.path == "/list":
                size = int(query["size"])
                if "declared" in query:
                    self.send_body(filler(size), int(query["declared"]))
                    self.close_connection = True
                else:
                    self.send_body(filler(size), size, chunked)
            elif parts.path == "/entries":
                body = entries(int(query["n"]))
                coding = "gzip" if query.get("gzip") == "1" else query.get("coding")
                encoding = []
                if coding:
                    body = encode(body, coding, int(query.get("members", "1")),
                                  query.get("empty_first") == "1")
                    encoding.append(("Content-Encoding", "deflate" if "deflate" in coding
                                     else coding))
                body += bytes.fromhex(query.get("trail", ""))
                length = len(body)
                if "cut" in query:
                    body = body[:int(query["cut"])]
                if "length2" in query:
                    second = query["length2"]
                    encoding.append(("Content-Length",
                                     str(length) if second == "same" else second))
                pieces = [body[i:i + PIECE] for i in range(0, len(body), PIECE)]
                close = query.get("close") == "1"
                self.send_body(pieces, None if close else length, chunked, encoding)
                if close or "cut" in query:
                    self.close_connection = True
            elif parts.path == "/status":
                code = int(query["code"])
                page = b"<html>status</html>"
                self.send_response(code)
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
            elif parts.path == "/bytes":
                body = bytes.fromhex(query["hex"])
                self.send_body([body], len(body))
            elif parts.path == "/stall":
                self.send_response(200)
                self.send_header("Content-Length", query["declared"])
                self.end_headers()
                for piece in filler(int(query["size"])):
                    self.wfile.write(piece)
                self.wfile.flush()
                self.wait_for_close()
            elif parts.path == "/stall-head":
                self.wait_for_close()
            elif parts.path == "/redirect":
                page = b"moved " * 1000
                self.send_response(302)
                self.send_header("Location", query["to"])
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def wait_for_close(self):
        """Holds the connection until the client goes or STALL_S pass."""
        self.connection.settimeout(0.2)
        deadline = time.monotonic() + STALL_S
        while time.monotonic() < deadline:
            try:
                if not self.connection.recv(1):
                    break
            except TimeoutError:
                continue
            except OSError:
                break
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that stop a transfer reset their connection: nothing to report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    server = Server((args.host, 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        sys.stdin.read()  # ends when the test closes our standard input or goes away
    finally:
        server.shutdown()


if __name__ == "__main__":
    main()

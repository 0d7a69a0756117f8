"""An update server on loopback for the update tests: HTTPS with a test CA made at start, serving
the files of a folder the test fills.

    update_server.py --root DIR [--host 127.0.0.1] [--log FILE]

Prints one JSON line {"port": N, "ca": "<ca.pem>"} once it listens; ends when its standard input
closes or on SIGTERM. For a request of /PATH:
- /cut/PATH: the file PATH with its whole length declared and only half of it sent;
- /stall/PATH: the same half, then nothing more for up to 60 seconds before it closes;
- /hold/PATH: the same half, then the rest once a file PATH.release exists (up to 60 seconds);
- /to-http/PATH: a redirect to http://HOST:PORT/PATH;
- PATH.status beside the file: that status (the file, if any, as its body);
- otherwise the file with 200, or 404.
With --log, each request's path is appended to FILE, one a line, before it is answered.
"""
import argparse
import json
import os
import shutil
import signal
import ssl
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fake_provider"))
import certs  # noqa: E402

ROOT = ""
LOG = ""
STOP = threading.Event()


def local_path(path):
    """The file under ROOT for a request path, or None when it would leave ROOT."""
    relative = os.path.normpath(path.split("?", 1)[0].lstrip("/"))
    if relative.startswith("..") or os.path.isabs(relative):
        return None
    return os.path.join(ROOT, relative)


def read(path):
    with open(path, "rb") as file:
        return file.read()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *_):
        pass

    def send_body(self, status, body, declared=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if declared is None else declared))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if LOG:
            with open(LOG, "a", encoding="utf-8") as log:
                log.write(path + "\n")
        if path.startswith("/to-http/"):
            self.send_response(302)
            host, port = self.server.server_address[:2]
            self.send_header("Location", "http://%s:%d/%s" % (host, port, path[len("/to-http/"):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        hold = path.startswith("/hold/")
        cut = path.startswith("/cut/") or path.startswith("/stall/") or hold
        stall = path.startswith("/stall/")
        if cut:
            path = path[path.index("/", 1):]
        file = local_path(path)
        if file is None:
            self.send_body(404, b"")
            return
        if os.path.isfile(file + ".status"):
            status = int(read(file + ".status").strip())
            self.send_body(status, read(file) if os.path.isfile(file) else b"")
            return
        if not os.path.isfile(file):
            self.send_body(404, b"")
            return
        body = read(file)
        if cut:
            self.send_body(200, body[:len(body) // 2], declared=len(body))
            self.wfile.flush()
            if hold:
                for _ in range(1200):
                    if os.path.exists(file + ".release") or STOP.wait(0.05):
                        break
                self.wfile.write(body[len(body) // 2:])
                return
            if stall:
                STOP.wait(60)
            self.close_connection = True
            return
        self.send_body(200, body)


def main():
    global ROOT, LOG
    parser = argparse.ArgumentParser(description="HTTPS update server on loopback.")
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--log", default="")
    args = parser.parse_args()
    ROOT = os.path.abspath(args.root)
    LOG = args.log
    folder = tempfile.mkdtemp(prefix="lumora-update-server-")
    try:
        files = certs.make(folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(files["cert"], files["key"])
        server = ThreadingHTTPServer((args.host, 0), Handler)
        server.daemon_threads = True
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                         daemon=True).start()

        def stop(*_):
            STOP.set()

        signal.signal(signal.SIGTERM, stop)
        signal.signal(signal.SIGINT, stop)

        def watch():
            # The raw descriptor: a buffered reader's lock would stall the interpreter's exit.
            while os.read(0, 4096):
                pass
            STOP.set()

        threading.Thread(target=watch, daemon=True).start()
        print(json.dumps({"port": server.server_address[1], "ca": files["ca"]}), flush=True)
        while not STOP.wait(0.5):
            pass
        server.shutdown()
        server.server_close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

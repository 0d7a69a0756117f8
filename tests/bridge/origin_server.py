#!/usr/bin/env python3
"""A loopback HTTP origin for the bridge tests. It answers one request per connection (with
"Connection: close"), then reads on until the peer closes and keeps whatever else arrived as the
connection's "extra" bytes: a request that should never have reached it shows up there.
GET /__log on a direct connection answers every other connection's record as JSON."""
import argparse, json, socket, socketserver, sys, threading

records = []
lock = threading.Lock()


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None, data
        data += chunk
    end = data.index(b"\r\n\r\n") + 4
    return data[:end], data[end:]


def read_body(conn, head, rest):
    length = 0
    chunked = False
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
        if name.strip().lower() == b"transfer-encoding" and b"chunked" in value.lower():
            chunked = True
    if chunked:
        while not rest.endswith(b"0\r\n\r\n"):
            chunk = conn.recv(65536)
            if not chunk:
                break
            rest += chunk
        return rest, b""
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    return rest[:length], rest[length:]


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        conn.settimeout(60)
        try:
            head, rest = read_head(conn)
        except OSError:
            return
        if head is None:
            with lock:
                records.append({"head": "", "body": "", "extra": rest.decode("latin-1"),
                                "done": True})
            return
        if head.startswith(b"GET /__log "):
            with lock:
                body = json.dumps(records).encode()
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                         % len(body) + body)
            return
        record = {"head": head.decode("latin-1"), "body": "", "extra": "", "done": False}
        with lock:
            records.append(record)
        try:
            body, extra = read_body(conn, head, rest)
            with lock:
                record["body"] = body.decode("latin-1")
            reply = json.dumps({"port": self.server.server_address[1],
                                "target": head.split(b" ")[1].decode("latin-1"),
                                "body": body.decode("latin-1")}).encode()
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                         b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(reply) + reply)
            conn.shutdown(socket.SHUT_WR)
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                extra += chunk
        except OSError:
            pass
        with lock:
            record["extra"] = extra.decode("latin-1")
            record["done"] = True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    server = Server((args.host, 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # ends when the test closes our standard input
    server.shutdown()


if __name__ == "__main__":
    main()

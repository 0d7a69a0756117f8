#!/usr/bin/env python3
"""A loopback SOCKS server for the bridge tests, speaking SOCKS4, SOCKS4a and SOCKS5 (without
authentication, or with --login USER:PASSWORD only with that RFC 1929 login, the password
possibly empty). For each CONNECT it prints one line "DIAL " + JSON {version, host, port, user}
with the target as the client named it, then connects there and relays, or with --refuse
answers "rejected". A name is resolved here (SOCKS4a and SOCKS5)."""
import argparse, json, socket, socketserver, sys, threading


def read_exact(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_until_nul(conn):
    data = b""
    while True:
        byte = read_exact(conn, 1)
        if byte == b"\0":
            return data
        data += byte


def relay(src, dst):
    try:
        while True:
            chunk = src.recv(65536)
            if not chunk:
                break
            dst.sendall(chunk)
        dst.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def socks4_request(conn):
    command, port = read_exact(conn, 1)[0], int.from_bytes(read_exact(conn, 2), "big")
    ip = read_exact(conn, 4)
    user = read_until_nul(conn).decode("latin-1")
    if ip[:3] == b"\0\0\0" and ip[3] != 0:
        return "4a", read_until_nul(conn).decode("latin-1"), port, user, command
    return "4", socket.inet_ntoa(ip), port, user, command


def socks5_request(conn, login):
    methods = read_exact(conn, read_exact(conn, 1)[0])
    wanted = 0 if login is None else 2
    if wanted not in methods:
        conn.sendall(b"\x05\xff")
        raise EOFError
    conn.sendall(bytes([5, wanted]))
    if login is not None:
        read_exact(conn, 1)
        user = read_exact(conn, read_exact(conn, 1)[0])
        password = read_exact(conn, read_exact(conn, 1)[0])
        if (user + b":" + password) != login:
            conn.sendall(b"\x01\x01")
            raise EOFError
        conn.sendall(b"\x01\x00")
    _, command, _, kind = read_exact(conn, 4)
    if kind == 1:
        host = socket.inet_ntoa(read_exact(conn, 4))
    elif kind == 4:
        host = "[%s]" % socket.inet_ntop(socket.AF_INET6, read_exact(conn, 16))
    else:
        host = read_exact(conn, read_exact(conn, 1)[0]).decode("latin-1")
    port = int.from_bytes(read_exact(conn, 2), "big")
    return "5", host, port, None, command


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        try:
            first = read_exact(conn, 1)[0]
            if first == 4:
                version, host, port, user, command = socks4_request(conn)
            elif first == 5:
                version, host, port, user, command = socks5_request(conn, self.server.login)
            else:
                return
        except (EOFError, OSError):
            return
        print("DIAL " + json.dumps({"version": version, "host": host, "port": port,
                                    "user": user}), flush=True)
        target = None
        if command == 1 and not self.server.refuse:
            try:
                target = socket.create_connection((host.strip("[]"), port), timeout=10)
                target.settimeout(None)
            except OSError:
                target = None
        if version == "5":
            conn.sendall((b"\x05\x00" if target else b"\x05\x05") + b"\x00\x01" + bytes(6))
        else:
            conn.sendall(b"\x00" + (b"\x5a" if target else b"\x5b") + bytes(6))
        if not target:
            return
        back = threading.Thread(target=relay, args=(target, conn), daemon=True)
        back.start()
        relay(conn, target)
        back.join()
        target.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--login")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.refuse = args.refuse
    server.login = args.login.encode() if args.login is not None else None
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # ends when the test closes our standard input
    server.shutdown()


if __name__ == "__main__":
    main()

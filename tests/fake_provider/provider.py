#!/usr/bin/env python3
"""A scriptable Xtream-style provider on loopback, for the client's tests and benchmarks.

Start:
  python3 provider.py --mode plain|tls-silent|tls-or-plain|tls-bad-cert [--host 127.0.0.1]
                      [--port 0] [--user U --password P] [--live N --vod N --series N]
                      [--exit-with-stdin]
When it listens it prints one JSON line on stdout and nothing else:
  {"port": 12345, "ca": "/tmp/lumora-fake-provider-.../ca.pem" or null, "mode": "...", "pid": N}
It ends on SIGTERM / SIGINT, and with --exit-with-stdin also when its standard input closes (so a
crashed test never leaves it behind); its temporary folder (certificates) goes with it. It never
writes a request, a query or a credential to stdout or stderr.

Port modes. One port; the first byte of each connection decides (0x16 starts a TLS hello):
  plain         TLS hello: answered with a plain "400 Bad Request" and closed, as a plain HTTP
                server does, so a TLS client fails at once; otherwise plain HTTP.
  tls-silent    TLS hello: read and never answered (the connection stays silent until the peer
                leaves); otherwise plain HTTP.
  tls-or-plain  TLS with a server certificate from the test CA (SAN localhost, 127.0.0.1, ::1);
                otherwise plain HTTP.
  tls-bad-cert  TLS with a self-signed certificate (same SAN) that the test CA did not sign, so
                verification fails even for a client that trusts the CA; otherwise plain HTTP.
"ca" is the test CA's PEM file in the TLS modes (null in plain); clients trust it through their
test hook, never by turning verification off. The control paths below work on every port mode
(over plain HTTP, or TLS where it is served).

Provider API: GET or HEAD /player_api.php?username=U&password=P[&action=A&extras]
  no action               account information (user_info echoes the password, as real panels do)
  get_live_categories, get_vod_categories, get_series_categories     category lists
  get_live_streams, get_vod_streams, get_series                      generated item lists
  get_vod_info&vod_id=I, get_series_info&series_id=I, get_short_epg&stream_id=I&limit=L
  any other action        []
Wrong or missing credentials answer {"user_info":{"auth":0}} (status 200) to every action, the
HEAD probe without a query included. Records and ids are described in catalogue.py. Small answers
carry a Content-Length; item lists are chunked (see "framing" under /__fake/catalogue). A HEAD
gets the GET's status and headers without the body. The API also answers under a path prefix
(/panel/player_api.php); other paths answer 404 (POST to the API: 405).

Outcomes. A script is a list of outcomes for one key, consumed one per request; when it is used
up the normal answer comes back. Keys: the action, "account" for requests without an action, or
"path:<path>" for other routes. An outcome is an object; its members combine:
  {}                          the normal answer
  "status": C                 status C (401, 403, 404, 402, 500, 503, ...); outside 2xx the body
                              is a small HTML page unless "body"/"json"/"raw" is given
  "reason": "text"            the status line's reason phrase
  "headers": {"N": "V"}       extra response headers
  "delay_head": S             waits S seconds before the status line (slow head)
  "drop": true                closes the connection without answering
  "reset": true               closes the connection with a TCP reset, without answering
                              (on a reused connection libcurl sends the request once more on a
                              new one, taking the next outcome: the log shows both)
  "cut_after": N              sends N bytes of the body and closes; the Content-Length (forced
                              framing "length" unless "framing" says otherwise) is the full one
  "junk": "text"              appends text after the JSON value (default a PHP warning), inside
                              the declared length
  "hold_open": S              no Content-Length: sends the value, keeps the connection open S
                              seconds, then closes (with "framing": "chunked": no last chunk)
  "bom": true                 prefixes the body with EF BB BF
  "invalid_utf8": true        puts the bytes C3 28 FF at the start of the body's first string
                              value (in front of the body when it has none)
  "duplicate_key": "k"|true   the first record (the first element of a list answer, or the
                              answer object itself) gets member k once more, before its own, with
                              "value" (default "duplicado"); true picks a key fitting the action
                              (name, category_name, user_info, info, epg_listings)
  "value": V                  the value of the duplicated member
  "json": V                   the body is V written as JSON
  "raw": "text", "body": "text"   the body is these bytes (UTF-8 of the text)
  "raw_b64": "..."            the body is these bytes (base64)
  "repeat": {"head": "t", "item": "t", "count": N, "join": "t", "tail": "t"}
                              the body is head, count copies of item with join between them,
                              then tail (join "" by default), made block by block as it is
                              sent: a detail reply of millions of entries or a text of hundreds
                              of MiB without a control call that size. "{n}" in item stands for
                              the copy's number, from 1
  "content_type": "t"         the Content-Type (default application/json; charset=utf-8)
  "framing": "length"|"chunked"|"close"   how the body's end is marked
  "drip": [N, S]              sends the body N bytes at a time with S seconds between
  "drip_from": N              drips only from body byte N on (the bytes before go at once)
  "stall_after": N, "stall_for": S       sends N bytes, waits S seconds, sends the rest; a
                              client that closes the connection meanwhile ends the reply there
  "gzip": true | N            compresses the body (after the members above shaped it) with
                              Content-Encoding: gzip; a Content-Length counts the compressed bytes;
                              N > 1 cuts the body into N parts, compressed one gzip member each
Outcomes apply to wrong credentials too (the body is then the auth 0 reply).

M3U playlists (no credentials; script key "path:<path>"). Their query may carry outcome members as
defaults that scripts and standing answers override: framing=length|chunked|close, gzip=1|N, bom=1,
status=C, drip=N,S, stall_after=N, stall_for=S, cut_after=N, and length2=N (a second
Content-Length header of N after the true one).
  GET /m3u/list.m3u?entries=K[&eol=lf|crlf|cr][&header=0]
                              K generated entries (default 100), Content-Length unless the framing
                              says otherwise; generated once per query and kept in a file. Entry n
                              (1..K), described in m3u.py: name, tvg-id, tvg-logo, group, URL
                              "http://127.0.0.1:<port>/m3u/stream/<n>.ts"
  GET /m3u/sized.m3u?bytes=N[&entries=K]
                              exactly N bytes: "#EXTM3U", K entries (default 1) as in list.m3u,
                              then comment lines of filler; fewer bytes than the entries need give
                              the start of that text
  GET /m3u/tiny.m3u?entries=K  K of the smallest entries, "#EXTINF:,\nh\n" each (12 bytes; with
                              gzip=1, 2,000,000 of them are about 45 KiB on the wire)
  GET /m3u/real.m3u8          the real-world playlist (--real-playlist, by default the workspace's
                              shared/data/free-tv-playlist.m3u8), as its bytes; 404 when absent
  GET /m3u/redirect?to=<path>[&hops=H][&code=C]
                              C (default 302) to <path> on this server, through H hops (default 1)
                              of /m3u/redirect, each with a small body of its own

Control (not logged, not scripted), JSON bodies, answers {"ok": true} or {"error": "..."}:
  GET  /__fake/health         {"ok": true, "errors": n, "last_error": "..."}
  POST /__fake/script         {"action": A | "path": P, "method": "GET"|"HEAD"|"*" (default GET),
                               "outcomes": [...]}   replaces that script
  GET  /__fake/scripts        the outcomes left, by "<key> <method>"
  POST /__fake/answer         {"action": A | "path": P, ...outcome members}: a standing outcome
                              for every request of that key (a script outcome is laid over it);
                              without outcome members it is removed
  POST /__fake/catalogue      {"live": N, "vod": N, "series": N,
                              "framing": "chunked"|"length"|"close", "tiny": true|false,
                              "warm": true} (each optional) the generated sizes and the item
                              lists' framing; tiny makes the item lists of the smallest records
                              (["", n] for live and vod, [n, ""] for series: about 10 bytes
                              each); warm generates the three lists before answering.
                              A list is generated once per size while the first request streams
                              it, kept in a file, and later served from there in 1 MiB blocks
  POST /__fake/credentials    {"user": U, "password": P}
  POST /__fake/reset          scripts, standing answers, log, connections, catalogue and
                              credentials back to the start
  GET  /__fake/log[?since=N]  the requests from seq N on, a JSON array of
                              {"seq", "time" (CLOCK_MONOTONIC seconds, std::chrono::steady_clock's
                              clock), "wall", "connection", "tls", "method", "target" (raw path
                              and query), "path", "query" (raw), "params" ([[name, value], ...]
                              decoded, in order), "version", "headers" ([[name, value], ...] in
                              order), "key", "outcome" (applied, or null), "sent" (the body's
                              bytes written so far), "ended" (null while the reply goes out, then
                              "complete", "closed by client" or "timed out")}
  GET  /__fake/bodies         {"<action>": bytes} of the item lists generated for the current
                              sizes (after "warm", all three)
  GET  /__fake/connections    [{"id", "time", "tls": "none"|"handshake"|"failed"|"silent"|
                              "refused"}] for every connection, control calls' own included
"""
import argparse
import base64
import gzip
import http
import itertools
import json
import os
import select
import shutil
import signal
import socket
import socketserver
import ssl
import struct
import sys
import tempfile
import threading
import time
import traceback
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qsl, urlencode

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogue  # noqa: E402
import certs  # noqa: E402
import m3u  # noqa: E402

STOP = threading.Event()
BOM = b"\xef\xbb\xbf"
INVALID_UTF8 = b"\xc3\x28\xff"
DEFAULT_JUNK = ("\n<br />\n<b>Warning</b>:  Cannot modify header information - headers already "
                "sent in <b>/home/xtreamcodes/iptv_xtream_codes/wwwdir/player_api.php</b> on line "
                "<b>12</b><br />\n")
SILENT_SECONDS = 600
DUPLICATE_KEYS = {"get_live_categories": "category_name", "get_vod_categories": "category_name",
                  "get_series_categories": "category_name", "get_live_streams": "name",
                  "get_vod_streams": "name", "get_series": "name", "account": "user_info",
                  "get_vod_info": "info", "get_series_info": "info",
                  "get_short_epg": "epg_listings"}
OUTCOME_KEYS = {"status", "reason", "headers", "delay_head", "drop", "reset", "cut_after", "junk",
                "hold_open", "bom", "invalid_utf8", "duplicate_key", "value", "json", "raw",
                "raw_b64", "content_type", "framing", "drip", "drip_from", "stall_after", "stall_for",
                "gzip", "repeat"}


class State:
    """Everything the tests can script or read, behind one lock."""

    def __init__(self, user, password, sizes):
        self.lock = threading.Lock()
        self.start = (user, password, dict(sizes))
        self.port = 0
        self.errors = 0
        self.last_error = ""
        self.folder = None
        self.list_files = {}
        self.reset()

    def reset(self):
        with self.lock:
            self.user, self.password, sizes = self.start[0], self.start[1], dict(self.start[2])
            self.sizes = sizes
            self.framing = "chunked"
            self.tiny = False
            self.scripts = {}
            self.answers = {}
            self.log = []
            self.connections = []

    def next_outcome(self, key, method):
        """The standing answer with the next scripted outcome laid over it, or None."""
        with self.lock:
            scripted = None
            for script_key in ((key, method), (key, "*")):
                queue = self.scripts.get(script_key)
                if queue:
                    scripted = queue.pop(0)
                    break
            standing = self.answers.get(key)
        if scripted is None and standing is None:
            return None
        merged = dict(standing or {})
        merged.update(scripted or {})
        return merged

    def add_connection(self, tls):
        with self.lock:
            entry = {"id": len(self.connections) + 1, "time": time.monotonic(), "tls": tls}
            self.connections.append(entry)
            return entry

    def add_request(self, entry):
        with self.lock:
            entry["seq"] = len(self.log)
            self.log.append(entry)

    def note_error(self):
        with self.lock:
            self.errors += 1
            self.last_error = traceback.format_exc(limit=6)


STATE = None
TLS_CONTEXT = None
MODE = "plain"
REAL_PLAYLIST = None


class Reply:
    """A response before outcomes shape it: chunks come from a fresh call of make_chunks."""

    def __init__(self, status=200, data=None, make_chunks=None, length=None, framing="length",
                 content_type="application/json; charset=utf-8", defaults=None):
        self.status = status
        self.defaults = defaults or {}  # outcome members the route asks for (M3U queries)
        if data is not None:
            self.make_chunks = lambda: iter([data])
            self.length = len(data)
        else:
            self.make_chunks = make_chunks
            self.length = length
        self.framing = framing
        self.content_type = content_type


def json_reply(value, status=200):
    return Reply(status, data=catalogue.php_json(value).encode())


def error_page(status):
    phrase = reason_of(status)
    page = (f"<html>\r\n<head><title>{status} {phrase}</title></head>\r\n<body>\r\n<center><h1>"
            f"{status} {phrase}</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n"
            "</html>\r\n")
    return Reply(status, data=page.encode(), content_type="text/html")


def reason_of(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return "Unknown"


def decimal(text):
    if text is None or not text.strip().lstrip("+-").isdigit():
        return None
    try:
        return int(text)
    except ValueError:
        return None


CACHE_BLOCK = 1 << 20


def cached_list(action, count, base, tiny):
    """The path of the item list's body on disk, generated once per size (the first request
    streams it while writing it); None until it is complete."""
    return cached_body((action, count, base, tiny))


def cached_body(key):
    with STATE.lock:
        return STATE.list_files.get(key)


def tee_list(action, count, base, tiny):
    """Streams the generated list and keeps a copy on disk for the next requests."""
    return tee_body((action, count, base, tiny),
                    lambda: catalogue.stream_list(action, count, base, tiny))


def tee_body(key, make_chunks):
    """Streams a generated body and keeps a copy on disk under key for the next requests."""
    handle, partial = tempfile.mkstemp(dir=STATE.folder, prefix="list-")
    complete = False
    try:
        with os.fdopen(handle, "wb") as copy:
            for chunk in make_chunks():
                copy.write(chunk)
                yield chunk
        complete = True
    finally:
        if complete:
            with STATE.lock:
                if key not in STATE.list_files:
                    STATE.list_files[key] = partial
                    partial = None
        if partial:
            os.unlink(partial)


def file_chunks(path):
    with open(path, "rb") as body:
        while True:
            block = body.read(CACHE_BLOCK)
            if not block:
                return
            yield block


def generated_list(action, count, base, framing, tiny):
    path = cached_list(action, count, base, tiny)
    if path is None and framing == "length":
        for _ in tee_list(action, count, base, tiny):
            pass
        path = cached_list(action, count, base, tiny)
    if path is not None:
        return Reply(make_chunks=lambda: file_chunks(path), length=os.path.getsize(path),
                     framing=framing)
    return Reply(make_chunks=lambda: tee_list(action, count, base, tiny), framing=framing)


def warm_lists():
    with STATE.lock:
        sizes, tiny = dict(STATE.sizes), STATE.tiny
    base = f"http://127.0.0.1:{STATE.port}"
    for action, (section, _, _) in catalogue.SECTIONS.items():
        if cached_list(action, sizes[section], base, tiny) is None:
            for _ in tee_list(action, sizes[section], base, tiny):
                pass


def player_api(path, params):
    """The normal answer of /player_api.php and its script key."""
    first = {}
    for name, value in params:
        first.setdefault(name, value)
    action = first.get("action")
    key = action if action else "account"
    with STATE.lock:
        user, password, sizes, framing = STATE.user, STATE.password, STATE.sizes, STATE.framing
        tiny = STATE.tiny
    if first.get("username") != user or first.get("password") != password:
        return key, json_reply({"user_info": {"auth": 0}})
    base = f"http://127.0.0.1:{STATE.port}"
    if not action:
        return key, json_reply(catalogue.account(user, password, STATE.port))
    if action in catalogue.CATEGORY_ACTIONS:
        section = catalogue.CATEGORY_ACTIONS[action]
        return key, json_reply(catalogue.categories(section, sizes[section]))
    if action in catalogue.SECTIONS:
        section = catalogue.SECTIONS[action][0]
        return key, generated_list(action, sizes[section], base, framing, tiny)
    if action == "get_vod_info":
        return key, json_reply(catalogue.vod_info(decimal(first.get("vod_id")), sizes["vod"], base))
    if action == "get_series_info":
        return key, json_reply(
            catalogue.series_info(decimal(first.get("series_id")), sizes["series"], base))
    if action == "get_short_epg":
        limit = decimal(first.get("limit"))
        limit = 4 if limit is None else max(0, limit)
        return key, json_reply(
            catalogue.short_epg(decimal(first.get("stream_id")), limit, sizes["live"]))
    return key, json_reply([])


def m3u_defaults(first):
    """The outcome members an M3U query asks for."""
    defaults = {}
    if first.get("framing") in ("length", "chunked", "close"):
        defaults["framing"] = first["framing"]
    for flag in ("gzip", "bom"):
        if first.get(flag) == "1":
            defaults[flag] = True
    if (decimal(first.get("gzip")) or 0) > 1:
        defaults["gzip"] = decimal(first["gzip"])
    for name in ("status", "stall_after", "cut_after"):
        if decimal(first.get(name)) is not None:
            defaults[name] = decimal(first[name])
    if first.get("stall_for"):
        defaults["stall_for"] = float(first["stall_for"])
    if decimal(first.get("length2")) is not None:
        defaults["headers"] = {"Content-Length": str(decimal(first["length2"]))}
    if first.get("drip"):
        step, _, pause = first["drip"].partition(",")
        defaults["drip"] = [int(step), float(pause or 0)]
    return defaults


def first_params(params):
    first = {}
    for name, value in params:
        first.setdefault(name, value)
    return first


def m3u_list(path, params):
    first = first_params(params)
    entries = decimal(first.get("entries"))
    entries = 100 if entries is None else max(0, entries)
    eol = m3u.EOLS.get(first.get("eol", "lf"), "\n")
    header = first.get("header") != "0"
    base = f"http://127.0.0.1:{STATE.port}"
    key = ("m3u", entries, eol, header, base)
    make = lambda: m3u.playlist_chunks(entries, eol, header, base)  # noqa: E731
    cached = cached_body(key)
    defaults = m3u_defaults(first)
    if cached is None:
        for _ in tee_body(key, make):
            pass
        cached = cached_body(key)
    return "path:" + path, Reply(make_chunks=lambda: file_chunks(cached),
                                 length=os.path.getsize(cached), content_type=m3u.CONTENT_TYPE,
                                 defaults=defaults)


def m3u_sized(path, params):
    first = first_params(params)
    size = max(0, decimal(first.get("bytes")) or 0)
    entries = decimal(first.get("entries"))
    entries = 1 if entries is None else max(0, entries)
    base = f"http://127.0.0.1:{STATE.port}"
    return "path:" + path, Reply(make_chunks=lambda: m3u.sized_chunks(size, entries, base),
                                 length=size, content_type=m3u.CONTENT_TYPE,
                                 defaults=m3u_defaults(first))


def m3u_tiny(path, params):
    first = first_params(params)
    entries = max(0, decimal(first.get("entries")) or 0)
    return "path:" + path, Reply(make_chunks=lambda: m3u.tiny_chunks(entries),
                                 length=len(m3u.TINY_ENTRY) * entries,
                                 content_type=m3u.CONTENT_TYPE, defaults=m3u_defaults(first))


def m3u_real(path, params):
    if not REAL_PLAYLIST or not os.path.isfile(REAL_PLAYLIST):
        return "path:" + path, error_page(404)
    return "path:" + path, Reply(make_chunks=lambda: file_chunks(REAL_PLAYLIST),
                                 length=os.path.getsize(REAL_PLAYLIST),
                                 content_type=m3u.CONTENT_TYPE,
                                 defaults=m3u_defaults(first_params(params)))


def m3u_redirect(path, params):
    first = first_params(params)
    target = first.get("to", "/m3u/list.m3u")
    if not target.startswith("/"):
        target = "/" + target
    hops = max(1, decimal(first.get("hops")) or 1)
    code = decimal(first.get("code")) or 302
    if hops > 1:
        target = "/m3u/redirect?" + urlencode({"to": target, "hops": hops - 1, "code": code})
    page = ("<html><body>moved to " + target + "</body></html>\n").encode()
    reply = Reply(code, data=page, content_type="text/html")
    reply.defaults = {"headers": {"Location": target}}
    return "path:" + path, reply


# Routes by exact path; route(path, params) gives (script key, Reply). A path that ends in
# "/player_api.php" under a prefix is the API too (panels behind a reverse proxy).
ROUTES = {"/player_api.php": player_api, "/m3u/list.m3u": m3u_list, "/m3u/sized.m3u": m3u_sized,
          "/m3u/tiny.m3u": m3u_tiny, "/m3u/real.m3u8": m3u_real,
          "/m3u/redirect": m3u_redirect}


def find_route(path):
    route = ROUTES.get(path)
    if route is None and path.endswith("/player_api.php"):
        route = player_api
    return route


def shape_first_chunk(outcome, key, chunk):
    duplicate = outcome.get("duplicate_key")
    if duplicate:
        name = DUPLICATE_KEYS.get(key, "name") if duplicate is True else str(duplicate)
        member = (catalogue.php_json(name) + ":" +
                  catalogue.php_json(outcome.get("value", "duplicado")) + ",").encode()
        if chunk.startswith(b"[{"):
            chunk = chunk[:2] + member + chunk[2:]
        elif chunk.startswith(b"{"):
            chunk = chunk[:1] + member + chunk[1:]
    if outcome.get("invalid_utf8"):
        at = chunk.find(b'":"')
        chunk = chunk[:at + 3] + INVALID_UTF8 + chunk[at + 3:] if at >= 0 else INVALID_UTF8 + chunk
    if outcome.get("bom"):
        chunk = BOM + chunk
    return chunk


def repeated_body(spec, status):
    """The Reply of a "repeat" outcome: its blocks made as they are sent, its length counted."""
    head, tail = str(spec.get("head", "")).encode(), str(spec.get("tail", "")).encode()
    item, join = str(spec.get("item", "")).encode(), str(spec.get("join", "")).encode()
    count = max(0, int(spec.get("count", 0)))
    per_block = max(1, CACHE_BLOCK // max(1, len(item) + len(join)))

    numbered = b"{n}" in item

    def copies(first, size):
        if not numbered:
            return [item] * size
        return [item.replace(b"{n}", b"%d" % n) for n in range(first + 1, first + size + 1)]

    def chunks():
        yield head
        for first in range(0, count, per_block):
            size = min(per_block, count - first)
            yield (join if first else b"") + join.join(copies(first, size))
        yield tail

    length = None
    if not numbered:
        length = len(head) + len(tail) + count * len(item) + max(0, count - 1) * len(join)
    return Reply(status, make_chunks=chunks, length=length)


def custom_body(outcome):
    if "json" in outcome:
        return json.dumps(outcome["json"], ensure_ascii=False, separators=(",", ":")).encode()
    if "raw" in outcome:
        return str(outcome["raw"]).encode()
    if "raw_b64" in outcome:
        return base64.b64decode(outcome["raw_b64"])
    if "body" in outcome:
        return str(outcome["body"]).encode()
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "nginx"
    sys_version = ""
    timeout = 120

    def log_message(self, *args):
        pass

    def setup(self):
        self.tls = False
        self.abort = False
        sock = self.request
        try:
            sock.settimeout(60)
            first = sock.recv(1, socket.MSG_PEEK)
        except OSError:
            first = b""
        if first == b"\x16":
            self.start_tls(sock)
        else:
            self.connection_entry = STATE.add_connection("none")
        super().setup()

    def start_tls(self, sock):
        if MODE == "plain":
            self.connection_entry = STATE.add_connection("refused")
            try:
                sock.sendall(b"HTTP/1.1 400 Bad Request\r\nServer: nginx\r\nContent-Type: "
                             b"text/html\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            except OSError:
                pass
            self.abort = True
            return
        if MODE == "tls-silent":
            self.connection_entry = STATE.add_connection("silent")
            self.abort = True
            stay_silent(sock)
            return
        try:
            self.request = TLS_CONTEXT.wrap_socket(sock, server_side=True)
            self.tls = True
            self.connection_entry = STATE.add_connection("handshake")
        except (ssl.SSLError, OSError):
            self.connection_entry = STATE.add_connection("failed")
            self.abort = True

    def handle(self):
        if not self.abort:
            try:
                super().handle()
            except (ConnectionError, ssl.SSLError, socket.timeout, BrokenPipeError):
                pass

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass

    def do_GET(self):
        self.serve("GET")

    def do_HEAD(self):
        self.serve("HEAD")

    def do_POST(self):
        self.serve("POST")

    def body_text(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def serve(self, method):
        arrival, wall = time.monotonic(), time.time()
        path, _, query = self.path.partition("?")
        if path.startswith("/__fake/"):
            try:
                self.control(method, path, query)
            except Exception:  # a broken control call must not kill the connection silently
                STATE.note_error()
                self.send_json(500, {"error": "control failed"})
            return
        params = parse_qsl(query, keep_blank_values=True)
        route = find_route(path)
        if route is not None and method in ("GET", "HEAD"):
            key, reply = route(path, params)
        else:
            key, reply = "path:" + path, error_page(404 if route is None else 405)
        outcome = STATE.next_outcome(key, method)
        if reply.defaults:
            merged = dict(reply.defaults)
            merged.update(outcome or {})
            outcome = merged
        # "sent" and "ended" change while the reply goes out; no member is added later, so a
        # reader of the log never sees the entry change size.
        self.log_entry = {
            "time": arrival, "wall": wall, "connection": self.connection_entry["id"],
            "tls": self.tls, "method": method, "target": self.path, "path": path, "query": query,
            "params": [list(pair) for pair in params], "version": self.request_version,
            "headers": [list(pair) for pair in self.headers.items()], "key": key,
            "outcome": outcome, "sent": 0, "ended": None,
        }
        STATE.add_request(self.log_entry)
        ended = "complete"
        try:
            self.send_reply(reply, outcome or {}, key, head_only=(method == "HEAD"))
        except socket.timeout:
            ended = "timed out"
            self.close_connection = True
        except (ConnectionError, ssl.SSLError, BrokenPipeError):
            ended = "closed by client"
            self.close_connection = True
        with STATE.lock:
            self.log_entry["ended"] = ended

    def send_reply(self, reply, outcome, key, head_only):
        if outcome.get("delay_head"):
            sleep(float(outcome["delay_head"]))
        if outcome.get("drop") or outcome.get("reset"):
            if outcome.get("reset"):
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
            self.close_connection = True
            return
        status = int(outcome.get("status", reply.status))
        body = custom_body(outcome)
        if body is not None:
            reply = Reply(status, data=body)
        elif isinstance(outcome.get("repeat"), dict):
            reply = repeated_body(outcome["repeat"], status)
        elif not 200 <= status <= 299 and status != reply.status:
            reply = error_page(status)
        reply.status = status
        content_type = outcome.get("content_type", reply.content_type)

        chunks = reply.make_chunks()
        original = next(chunks, b"")
        first = shape_first_chunk(outcome, key, original)
        junk = outcome.get("junk")
        junk = (DEFAULT_JUNK if junk is True else str(junk)).encode() if junk else b""
        chunks = itertools.chain([first], chunks, [junk] if junk else [])
        length = None
        if reply.length is not None:
            length = reply.length - len(original) + len(first) + len(junk)

        encoding = None
        if outcome.get("gzip"):
            # The whole shaped body, compressed as a server does on the fly; "gzip": N cuts it into
            # N parts compressed one after another, a member each.
            body = b"".join(chunks)
            step = max(1, -(-len(body) // max(1, int(outcome["gzip"]))))
            packed = b"".join(gzip.compress(body[at:at + step], 6)
                              for at in range(0, max(1, len(body)), step))
            chunks = iter([packed[at:at + CACHE_BLOCK] for at in range(0, len(packed), CACHE_BLOCK)]
                          or [b""])
            length = len(packed)
            encoding = "gzip"

        cut = outcome.get("cut_after")
        hold = outcome.get("hold_open")
        framing = outcome.get("framing")
        if framing is None:
            framing = "length" if cut is not None else "close" if hold else reply.framing
        if framing == "length" and length is None:
            # A second pass over the generated body counts it without keeping it.
            length = (sum(len(c) for c in reply.make_chunks()) - len(original) + len(first) +
                      len(junk))

        lines = [f"HTTP/1.1 {status} {outcome.get('reason', reason_of(status))}",
                 "Server: nginx", f"Date: {self.date_time_string()}",
                 f"Content-Type: {content_type}", "Access-Control-Allow-Origin: *"]
        if framing == "length":
            lines.append(f"Content-Length: {length}")
        elif framing == "chunked":
            lines.append("Transfer-Encoding: chunked")
        if encoding:
            lines.append(f"Content-Encoding: {encoding}")
        if framing == "close" and not hold:
            lines.append("Connection: close")
        for name, value in (outcome.get("headers") or {}).items():
            lines.append(f"{name}: {value}")
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        if head_only:
            if framing == "close":
                self.close_connection = True
            return

        self.write_body(chunks, framing, cut, outcome)
        if cut is not None:
            self.close_connection = True
            return
        if framing == "chunked" and not hold:
            self.wfile.write(b"0\r\n\r\n")
        if hold:
            sleep(float(hold))
            self.close_connection = True
        if framing == "close":
            self.close_connection = True

    def write_body(self, chunks, framing, cut, outcome):
        stall_after = outcome.get("stall_after")
        sent = 0
        for chunk in chunks:
            if cut is not None:
                chunk = chunk[:max(0, int(cut) - sent)]
            pieces = [chunk]
            if stall_after is not None and sent < stall_after < sent + len(chunk):
                split = int(stall_after) - sent
                pieces = [chunk[:split], None, chunk[split:]]
            elif stall_after is not None and sent == stall_after and chunk:
                pieces = [None, chunk]
            at = sent
            for piece in pieces:
                if piece is None:
                    if not self.pause(float(outcome.get("stall_for", 0))):
                        raise ConnectionAbortedError("the client closed the connection")
                    continue
                self.write_from(piece, at, framing, outcome)
                at += len(piece)
            sent += len(chunk)
            if cut is not None and sent >= int(cut):
                break

    def write_from(self, piece, at, framing, outcome):
        """Writes piece, which begins at byte at of the body: dripped from "drip_from" on."""
        drip = outcome.get("drip")
        start = max(0, int(outcome.get("drip_from", 0)) - at)
        if not drip or start >= len(piece):
            self.write_piece(piece, framing)
            return
        self.write_piece(piece[:start], framing)
        step, pause = max(1, int(drip[0])), float(drip[1])
        for offset in range(start, len(piece), step):
            self.write_piece(piece[offset:offset + step], framing)
            sleep(pause)

    def pause(self, seconds):
        """Waits seconds, or until the client closes the connection: false when it did."""
        deadline = time.monotonic() + seconds
        while not STOP.is_set():
            left = deadline - time.monotonic()
            if left <= 0:
                return True
            if self.tls:  # a TLS record may be pending: only the plain socket is watched
                sleep(min(left, 0.2))
                continue
            readable, _, _ = select.select([self.connection], [], [], min(left, 0.2))
            if readable:
                try:
                    if not self.connection.recv(1, socket.MSG_PEEK):
                        return False
                except OSError:
                    return False
                sleep(min(left, 0.2))  # bytes from the client: not an end
        return True

    def write_piece(self, piece, framing):
        if not piece:
            return
        if framing == "chunked":
            self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        else:
            self.wfile.write(piece)
        with STATE.lock:
            self.log_entry["sent"] += len(piece)

    def send_json(self, status, value):
        data = json.dumps(value, ensure_ascii=False).encode()
        self.wfile.write((f"HTTP/1.1 {status} {reason_of(status)}\r\nContent-Type: "
                          f"application/json\r\nContent-Length: {len(data)}\r\n\r\n").encode())
        self.wfile.write(data)

    def control(self, method, path, query):
        raw = self.body_text() if method == "POST" else b""
        try:
            request = json.loads(raw) if raw.strip() else {}
        except ValueError:
            return self.send_json(400, {"error": "body is not JSON"})
        if not isinstance(request, dict):
            return self.send_json(400, {"error": "body is not an object"})
        if method == "GET" and path == "/__fake/health":
            with STATE.lock:
                return self.send_json(200, {"ok": True, "errors": STATE.errors,
                                            "last_error": STATE.last_error})
        if method == "GET" and path == "/__fake/log":
            since = decimal(dict(parse_qsl(query)).get("since")) or 0
            with STATE.lock:
                entries = STATE.log[since:]
            return self.send_json(200, entries)
        if method == "GET" and path == "/__fake/bodies":
            with STATE.lock:
                sizes, tiny = dict(STATE.sizes), STATE.tiny
                files = dict(STATE.list_files)
            bodies = {}
            for key, body in files.items():
                action, count = key[0], key[1]
                if (action in catalogue.SECTIONS and count == sizes[catalogue.SECTIONS[action][0]]
                        and key[3] == tiny):
                    bodies[action] = os.path.getsize(body)
            return self.send_json(200, bodies)
        if method == "GET" and path == "/__fake/connections":
            with STATE.lock:
                return self.send_json(200, list(STATE.connections))
        if method == "GET" and path == "/__fake/scripts":
            with STATE.lock:
                left = {f"{key} {verb}": list(queue)
                        for (key, verb), queue in STATE.scripts.items()}
            return self.send_json(200, left)
        if method != "POST":
            return self.send_json(404, {"error": "no such control path"})
        if path == "/__fake/reset":
            STATE.reset()
            return self.send_json(200, {"ok": True})
        if path in ("/__fake/script", "/__fake/answer"):
            key = request.get("action")
            key = "path:" + request["path"] if "path" in request else key or "account"
            if path == "/__fake/script":
                outcomes = request.get("outcomes")
                verb = request.get("method", "GET")
                if (not isinstance(outcomes, list) or verb not in ("GET", "HEAD", "*") or
                        not all(isinstance(o, dict) and set(o) <= OUTCOME_KEYS | {"body"}
                                for o in outcomes)):
                    return self.send_json(400, {"error": "bad script"})
                with STATE.lock:
                    STATE.scripts[(key, verb)] = list(outcomes)
            else:
                standing = {k: v for k, v in request.items() if k not in ("action", "path")}
                if not set(standing) <= OUTCOME_KEYS | {"body"}:
                    return self.send_json(400, {"error": "bad answer"})
                with STATE.lock:
                    if standing:
                        STATE.answers[key] = standing
                    else:
                        STATE.answers.pop(key, None)
            return self.send_json(200, {"ok": True})
        if path == "/__fake/catalogue":
            with STATE.lock:
                for section in ("live", "vod", "series"):
                    if section in request:
                        STATE.sizes[section] = max(0, int(request[section]))
                if request.get("framing") in ("chunked", "length", "close"):
                    STATE.framing = request["framing"]
                if "tiny" in request:
                    STATE.tiny = bool(request["tiny"])
            if request.get("warm"):
                warm_lists()
            return self.send_json(200, {"ok": True})
        if path == "/__fake/credentials":
            with STATE.lock:
                STATE.user = str(request.get("user", STATE.user))
                STATE.password = str(request.get("password", STATE.password))
            return self.send_json(200, {"ok": True})
        return self.send_json(404, {"error": "no such control path"})


def sleep(seconds):
    STOP.wait(max(0.0, seconds))


def stay_silent(sock):
    """Reads whatever the peer sends and never answers, until it leaves."""
    deadline = time.monotonic() + SILENT_SECONDS
    sock.settimeout(0.5)
    while not STOP.is_set() and time.monotonic() < deadline:
        try:
            if not sock.recv(65536):
                return
        except socket.timeout:
            continue
        except OSError:
            return


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 256

    def handle_error(self, request, client_address):
        STATE.note_error()


class Server6(Server):
    address_family = socket.AF_INET6


def main():
    global STATE, TLS_CONTEXT, MODE, REAL_PLAYLIST
    parser = argparse.ArgumentParser(description="Scriptable Xtream-style provider on loopback.")
    parser.add_argument("--mode", default="plain",
                        choices=["plain", "tls-silent", "tls-or-plain", "tls-bad-cert"])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", default="usuario")
    parser.add_argument("--password", default="clave-9f3k2")
    parser.add_argument("--live", type=int, default=12)
    parser.add_argument("--vod", type=int, default=8)
    parser.add_argument("--series", type=int, default=5)
    parser.add_argument("--exit-with-stdin", action="store_true")
    parser.add_argument("--real-playlist", default=m3u.default_real_playlist(),
                        help="the file /m3u/real.m3u8 serves")
    args = parser.parse_args()

    MODE = args.mode
    REAL_PLAYLIST = args.real_playlist
    STATE = State(args.user, args.password,
                  {"live": args.live, "vod": args.vod, "series": args.series})
    folder = tempfile.mkdtemp(prefix="lumora-fake-provider-")
    STATE.folder = folder
    ca = None
    try:
        if MODE in ("tls-or-plain", "tls-bad-cert"):
            files = certs.make(folder, bad=(MODE == "tls-bad-cert"))
            ca = files["ca"]
            TLS_CONTEXT = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            TLS_CONTEXT.load_cert_chain(files["cert"], files["key"])
        elif MODE == "tls-silent":
            ca = certs.make(folder, bad=False)["ca"]
        server_class = Server6 if ":" in args.host else Server
        server = server_class((args.host, args.port), Handler)
        STATE.port = server.server_address[1]
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                         daemon=True).start()

        def stop(*_):
            STOP.set()

        signal.signal(signal.SIGTERM, stop)
        signal.signal(signal.SIGINT, stop)
        if args.exit_with_stdin:
            def watch():
                # The raw descriptor: a buffered reader's lock would stall the interpreter's exit.
                while os.read(0, 4096):
                    pass
                STOP.set()
            threading.Thread(target=watch, daemon=True).start()
        print(json.dumps({"port": STATE.port, "ca": ca, "mode": MODE, "pid": os.getpid()}),
              flush=True)
        while not STOP.wait(0.5):
            pass
        server.shutdown()
        server.server_close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The img scheme through the real headless driver: a loopback image URL answers 404 without a
request reaching the server; through tinyproxy (the stored proxy, applied at set-up) an image is
served, stored in img-cache and served again from there."""
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

DRIVER = None
HERE = os.path.dirname(os.path.abspath(__file__))


def run(lines, data_home, timeout=120):
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    for name in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                 "ALL_PROXY", "no_proxy", "NO_PROXY"):
        env.pop(name, None)
    text = "".join(line + "\n" for line in lines)
    proc = subprocess.run([DRIVER], input=text.encode(), capture_output=True, env=env,
                          timeout=timeout)
    replies = {}
    for line in proc.stdout.decode().split("\n"):
        if line:
            reply = json.loads(line)
            replies[reply.get("id")] = reply
    return proc.returncode, replies, proc.stderr.decode()


def img(id_, url):
    return json.dumps({"id": id_, "scheme": "img",
                       "uri": "img://localhost/?u=" + urllib.parse.quote(url, safe="")})


class Server:
    """tests/img/img_server.py on 127.0.0.1, counting its hits."""

    def __init__(self):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "img_server.py")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self.proc.stdout.readline().split()[1])

    def hits(self):
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(
                "http://127.0.0.1:%d/__hits" % self.port) as reply:
            return json.load(reply)["hits"]

    def close(self):
        self.proc.stdin.close()
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Tinyproxy:
    """tinyproxy on loopback whose upstream is the given loopback server."""

    def __init__(self, upstream_port, folder):
        self.port = free_port()
        conf = os.path.join(folder, "tinyproxy.conf")
        with open(conf, "w") as f:
            f.write("Port %d\nListen 127.0.0.1\nAllow 127.0.0.1\nLogLevel Critical\n"
                    "LogFile \"%s\"\nUpstream http 127.0.0.1:%d\n"
                    % (self.port, os.path.join(folder, "tinyproxy.log"), upstream_port))
        self.proc = subprocess.Popen(["tinyproxy", "-d", "-c", conf])
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("tinyproxy did not start")

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class HeadlessImg(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = self.tmp.name
        self.cache = os.path.join(self.home, "com.lumoracast.app", "img-cache")
        self.server = Server()

    def tearDown(self):
        self.server.close()
        self.tmp.cleanup()

    def test_loopback_urls_answer_404_without_a_request(self):
        p = self.server.port
        urls = ["http://127.0.0.1:%d/img" % p, "http://localhost:%d/img" % p,
                "http://2130706433:%d/img" % p, "http://0x7f.1:%d/img" % p,
                "http://[::1]:%d/img" % p, "ftp://127.0.0.1:%d/img" % p]
        code, replies, err = run([img(i, u) for i, u in enumerate(urls)] +
                                 ['{"id":"none","scheme":"img","uri":"img://localhost/"}'],
                                 self.home)
        self.assertEqual(code, 0, err)
        for i in list(range(len(urls))) + ["none"]:
            self.assertEqual(replies[i], {"id": i, "status": 404, "headers": {},
                                          "body_base64": ""})
        self.assertEqual(self.server.hits(), 0)
        self.assertEqual(os.listdir(self.cache), [])

    @unittest.skipUnless(shutil.which("tinyproxy"), "tinyproxy is not installed")
    def test_image_through_the_stored_proxy_then_from_the_cache(self):
        proxy = Tinyproxy(self.server.port, self.home)
        try:
            config = {"enabled": True, "scheme": "http", "host": "127.0.0.1",
                      "port": proxy.port, "username": None, "password": None}
            code, replies, err = run([json.dumps({"id": 1, "cmd": "set_proxy",
                                                  "args": {"config": config}})], self.home)
            self.assertEqual(replies[1], {"id": 1, "ok": None}, err)
            url = "http://images.lumoracast.invalid/img?size=300&type=image/png"
            for attempt in (1, 2):
                code, replies, err = run([img(7, url)], self.home)
                self.assertEqual(code, 0, err)
                reply = replies[7]
                self.assertEqual(reply["status"], 200, err)
                self.assertEqual(list(reply["headers"].items()),
                                 [("Content-Type", "image/png"),
                                  ("Access-Control-Allow-Origin", "*"),
                                  ("Cache-Control", "max-age=86400")])
                self.assertEqual(len(base64.b64decode(reply["body_base64"])), 300)
                self.assertEqual(self.server.hits(), 1, "attempt %d" % attempt)
            self.assertEqual(len(os.listdir(self.cache)), 1)
        finally:
            proxy.close()


if __name__ == "__main__":
    DRIVER = sys.argv.pop(1)
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""The fake provider itself: its answers, scripted outcomes, log, port modes and streamed lists,
checked with plain standard-library clients so the client tests can trust what it serves."""
import gzip
import http.client
import json
import os
import socket
import ssl
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake import FakeProvider  # noqa: E402


def api_target(fake, action=None, password=None, **extra):
    query = f"username={fake.user}&password={password or fake.password}"
    if action:
        query += f"&action={action}"
    for name, value in extra.items():
        query += f"&{name}={value}"
    return "/player_api.php?" + query


def fetch(fake, target, method="GET", timeout=30):
    """(status, headers, body) over a fresh plain connection."""
    connection = http.client.HTTPConnection("127.0.0.1", fake.port, timeout=timeout)
    try:
        connection.request(method, target)
        reply = connection.getresponse()
        return reply.status, dict(reply.getheaders()), reply.read()
    finally:
        connection.close()


def raw_exchange(fake, target, wait=30.0, until=None):
    """The raw bytes a plain socket receives until the peer closes or wait passes (or, with
    until, half a second after until(bytes) holds), and whether the peer closed."""
    sock = socket.create_connection(("127.0.0.1", fake.port))
    sock.sendall(f"GET {target} HTTP/1.1\r\nHost: fake\r\n\r\n".encode())
    sock.settimeout(0.2)
    data, closed, deadline = b"", False, time.monotonic() + wait
    while time.monotonic() < deadline:
        if until is not None and until(data):
            deadline, until = min(deadline, time.monotonic() + 0.5), None
        try:
            got = sock.recv(65536)
        except socket.timeout:
            continue
        if not got:
            closed = True
            break
        data += got
    sock.close()
    return data, closed


def connection_states(fake, awaited, wait=30.0):
    """Every connection's state once one is in state awaited. A refused handshake is written by
    its own thread, which a busy machine may run after the later plain requests and the control
    calls, so the order says nothing."""
    deadline = time.monotonic() + wait
    while True:
        states = [c["tls"] for c in fake.connections()]
        if awaited in states or time.monotonic() > deadline:
            return states
        time.sleep(0.05)


def split_head(data):
    head, _, body = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), body


class PlainAnswers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeProvider(live=250, vod=40, series=6)

    @classmethod
    def tearDownClass(cls):
        cls.fake.close()

    def setUp(self):
        self.fake.reset()

    def get_json(self, action=None, **extra):
        status, _, body = fetch(self.fake, api_target(self.fake, action, **extra))
        self.assertEqual(status, 200)
        return json.loads(body)

    def test_account_and_wrong_credentials(self):
        info = self.get_json()
        self.assertEqual(info["user_info"]["auth"], 1)
        self.assertEqual(info["user_info"]["password"], self.fake.password)
        for action in (None, "get_live_streams", "get_vod_info"):
            status, _, body = fetch(self.fake, api_target(self.fake, action, password="mala"))
            self.assertEqual((status, json.loads(body)), (200, {"user_info": {"auth": 0}}))
        status, _, body = fetch(self.fake, "/panel/" + api_target(self.fake)[1:])
        self.assertEqual(json.loads(body)["user_info"]["auth"], 1)
        self.assertEqual(fetch(self.fake, "/get.php")[0], 404)
        status, headers, body = fetch(self.fake, "/player_api.php", method="HEAD")
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(headers["Content-Length"], str(len(b'{"user_info":{"auth":0}}')))

    def test_lists_match_their_categories(self):
        for section, categories, items, id_key, count in (
                ("live", "get_live_categories", "get_live_streams", "stream_id", 250),
                ("vod", "get_vod_categories", "get_vod_streams", "stream_id", 40),
                ("series", "get_series_categories", "get_series", "series_id", 6)):
            with self.subTest(section=section):
                known = {c["category_id"] for c in self.get_json(categories)}
                self.assertTrue(all(isinstance(c, str) for c in known))
                listed = self.get_json(items)
                self.assertEqual(len(listed), count)
                ids = [int(item[id_key]) for item in listed]
                self.assertEqual(len(set(ids)), count)
                self.assertTrue(all(isinstance(item["name"], str) for item in listed))
                grouped = [item["category_id"] in known for item in listed]
                self.assertIn(True, grouped)
                self.assertTrue(any(isinstance(item[id_key], str) for item in listed))
                self.assertTrue(any(isinstance(item[id_key], int) for item in listed))

    def test_details(self):
        movie = self.get_json("get_vod_info", vod_id=5000002)
        self.assertEqual(movie["movie_data"]["stream_id"], "5000002")
        self.assertIn("releaseDate", movie["info"])
        self.assertEqual(self.get_json("get_vod_info", vod_id=7), {"info": [], "movie_data": []})
        series = self.get_json("get_series_info", series_id=2)
        self.assertEqual(sorted(series["episodes"]), ["1", "2", "3"])
        self.assertEqual(self.get_json("get_series_info", series_id=99)["episodes"], [])
        guide = self.get_json("get_short_epg", stream_id=5, limit=8)["epg_listings"]
        self.assertEqual(len(guide), 8)
        self.assertEqual(guide[2]["title"], "News")
        self.assertEqual([g["now_playing"] for g in guide].count(1), 1)
        self.assertEqual(self.get_json("get_short_epg", stream_id=9999), {"epg_listings": []})

    def test_script_sequence_then_normal_and_the_log(self):
        self.fake.script("get_live_categories",
                         [{"status": 503}, {}, {"status": 401, "body": "no"}, {"status": 402}])
        since = len(self.fake.log())
        target = api_target(self.fake, "get_live_categories")
        statuses = [fetch(self.fake, target)[0] for _ in range(5)]
        self.assertEqual(statuses, [503, 200, 401, 402, 200])
        self.assertEqual(self.fake.scripts(), {"get_live_categories GET": []})
        entries = self.fake.log(since)
        self.assertEqual([e["target"] for e in entries], [target] * 5)
        self.assertEqual([e["outcome"] for e in entries],
                         [{"status": 503}, {}, {"status": 401, "body": "no"}, {"status": 402},
                          None])
        self.assertEqual([name for name, _ in entries[0]["params"]],
                         ["username", "password", "action"])
        self.assertIn(["Host", f"127.0.0.1:{self.fake.port}"], entries[0]["headers"])
        times = [e["time"] for e in entries]
        self.assertEqual(times, sorted(times))

    def test_standing_answer_under_a_script(self):
        self.fake.answer("get_vod_info", json={"info": {"plot": "x"}})
        self.fake.script("get_vod_info", [{"bom": True}])
        target = api_target(self.fake, "get_vod_info", vod_id=1)
        self.assertEqual(fetch(self.fake, target)[2], b'\xef\xbb\xbf{"info":{"plot":"x"}}')
        self.assertEqual(fetch(self.fake, target)[2], b'{"info":{"plot":"x"}}')
        self.fake.answer("get_vod_info")
        self.assertEqual(json.loads(fetch(self.fake, target)[2]),
                         {"info": [], "movie_data": []})

    def test_body_faults(self):
        target = api_target(self.fake, "get_live_streams")
        normal = fetch(self.fake, target)[2]

        self.fake.script("get_live_streams", [{"cut_after": 100}])
        data, closed = raw_exchange(self.fake, target)
        head, body = split_head(data)
        self.assertTrue(closed)
        self.assertEqual(body, normal[:100])
        self.assertIn(f"Content-Length: {len(normal)}", head)

        self.fake.script("get_live_streams", [{"junk": True, "framing": "length"}])
        status, headers, body = fetch(self.fake, target)
        self.assertTrue(body.startswith(normal) and body[len(normal):].startswith(b"\n<br />"))
        self.assertEqual(int(headers["Content-Length"]), len(body))

        self.fake.script("get_live_streams", [{"hold_open": 20}])
        data, closed = raw_exchange(self.fake, target,
                                    until=lambda got: len(split_head(got)[1]) >= len(normal))
        head, body = split_head(data)
        self.assertFalse(closed)
        self.assertNotIn("Content-Length", head)
        self.assertNotIn("chunked", head)
        self.assertEqual(body, normal)

        self.fake.script("get_live_streams", [{"invalid_utf8": True}, {"duplicate_key": True}])
        body = fetch(self.fake, target)[2]
        self.assertRaises(UnicodeDecodeError, body.decode)
        self.assertEqual(body.replace(b"\xc3\x28\xff", b"", 1), normal)
        pairs = json.loads(fetch(self.fake, target)[2], object_pairs_hook=lambda p: p)
        self.assertEqual([k for k, _ in pairs[0]].count("name"), 2)

        self.fake.script("get_live_streams", [{"raw_b64": "AAEC"}, {"drop": True},
                                              {"delay_head": 0.2, "status": 500}])
        self.assertEqual(fetch(self.fake, target)[2], b"\x00\x01\x02")
        with self.assertRaises(http.client.RemoteDisconnected):
            fetch(self.fake, target)
        self.assertEqual(fetch(self.fake, target)[0], 500)

    def test_repeated_body(self):
        target = api_target(self.fake, "get_series_info", series_id=1)
        spec = {"head": '{"episodes":{"1":[', "item": '{"id":7}', "join": ",",
                "count": 300000, "tail": "]}}"}
        for framing in ("length", "chunked"):
            self.fake.script("get_series_info", [{"repeat": spec, "framing": framing}])
            status, headers, body = fetch(self.fake, target)
            self.assertEqual(status, 200)
            self.assertEqual(json.loads(body)["episodes"]["1"], [{"id": 7}] * 300000)
            if framing == "length":
                self.assertEqual(int(headers["Content-Length"]), len(body))
        self.fake.script("get_series_info", [{"repeat": {"head": "[", "item": '"{n}"', "join": ",",
                                                         "count": 3, "tail": "]"},
                                              "framing": "length"}])
        self.assertEqual(fetch(self.fake, target)[2], b'["1","2","3"]')
        self.fake.script("get_vod_info", [{"repeat": {"head": '{"info":{"plot":"', "item": "a",
                                                      "count": 5, "tail": '"}}'}, "gzip": True}])
        body = fetch(self.fake, api_target(self.fake, "get_vod_info", vod_id=1))[2]
        self.assertEqual(gzip.decompress(body), b'{"info":{"plot":"aaaaa"}}')

    def test_chunked_body_cut_and_stalled(self):
        target = api_target(self.fake, "get_live_streams")
        normal = fetch(self.fake, target)[2]
        self.fake.script("get_live_streams", [{"cut_after": 300, "framing": "chunked"},
                                              {"stall_after": 10, "stall_for": 0.3}])
        data, closed = raw_exchange(self.fake, target)
        self.assertTrue(closed)
        self.assertIn("Transfer-Encoding: chunked", split_head(data)[0])
        self.assertFalse(data.endswith(b"0\r\n\r\n"))
        self.assertEqual(fetch(self.fake, target)[2], normal)

    def test_a_stall_ends_when_the_client_leaves_and_the_log_says_how_far_it_got(self):
        target = api_target(self.fake, "get_live_streams")
        normal = fetch(self.fake, target)[2]
        self.fake.script("get_live_streams", [{"stall_after": 300, "stall_for": 120}])
        data, closed = raw_exchange(self.fake, target, wait=30,
                                    until=lambda d: b"\r\n\r\n" in d and len(d) > 300)
        self.assertFalse(closed)

        def last_entry():
            return [e for e in self.fake.log() if e["key"] == "get_live_streams"][-1]
        deadline = time.monotonic() + 30
        while last_entry()["ended"] is None and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(last_entry()["ended"], "closed by client")
        self.assertEqual(last_entry()["sent"], 300)

        self.assertEqual(fetch(self.fake, target)[2], normal)
        self.assertEqual(last_entry()["ended"], "complete")
        self.assertEqual(last_entry()["sent"], len(normal))

    def test_head_follows_the_script(self):
        self.fake.script("account", [{"status": 404}], method="HEAD")
        self.assertEqual(fetch(self.fake, "/player_api.php", method="HEAD")[:3:2], (404, b""))
        self.assertEqual(fetch(self.fake, "/player_api.php", method="HEAD")[0], 200)


class PortModes(unittest.TestCase):
    def https_status(self, fake, context, timeout=10):
        connection = http.client.HTTPSConnection("127.0.0.1", fake.port, context=context,
                                                 timeout=timeout)
        try:
            connection.request("GET", api_target(fake))
            return connection.getresponse().status
        finally:
            connection.close()

    def plain_works(self, fake):
        self.assertEqual(fetch(fake, api_target(fake))[0], 200)

    def test_tls_or_plain(self):
        with FakeProvider(mode="tls-or-plain") as fake:
            trusting = ssl.create_default_context(cafile=fake.ca)
            self.assertEqual(self.https_status(fake, trusting), 200)
            self.plain_works(fake)
            self.assertEqual([e["tls"] for e in fake.log()], [True, False])
            with self.assertRaises(ssl.SSLCertVerificationError):
                self.https_status(fake, ssl.create_default_context())

    def test_bad_certificate_fails_verification(self):
        with FakeProvider(mode="tls-bad-cert") as fake:
            with self.assertRaises(ssl.SSLCertVerificationError):
                self.https_status(fake, ssl.create_default_context(cafile=fake.ca))
            self.plain_works(fake)
            states = connection_states(fake, "failed")
            self.assertEqual((states.count("failed"), set(states) - {"failed"}), (1, {"none"}))

    def test_silent_tls(self):
        with FakeProvider(mode="tls-silent") as fake:
            with self.assertRaises((socket.timeout, TimeoutError)):
                self.https_status(fake, ssl.create_default_context(cafile=fake.ca), timeout=1)
            self.plain_works(fake)
            states = connection_states(fake, "silent")
            self.assertEqual((states.count("silent"), set(states) - {"silent"}), (1, {"none"}))

    def test_plain_turns_tls_away(self):
        with FakeProvider(mode="plain") as fake:
            self.assertIsNone(fake.ca)
            with self.assertRaises(ssl.SSLError) as raised:
                self.https_status(fake, ssl.create_default_context(), timeout=10)
            self.assertNotIsInstance(raised.exception, socket.timeout)
            self.plain_works(fake)

    def test_loopback_v6(self):
        try:
            socket.create_server(("::1", 0), family=socket.AF_INET6).close()
        except OSError:
            self.skipTest("no ::1 on this machine")
        with FakeProvider(host="::1") as fake:
            connection = http.client.HTTPConnection("::1", fake.port, timeout=10)
            connection.request("GET", api_target(fake))
            self.assertEqual(connection.getresponse().status, 200)
            connection.close()


class GeneratedCatalogues(unittest.TestCase):
    def test_large_list_streams_without_holding_it(self):
        count = 200000
        with FakeProvider(live=count) as fake:
            for framing in ("chunked", "length"):
                with self.subTest(framing=framing):
                    fake.catalogue(framing=framing)
                    status, headers, body = fetch(fake, api_target(fake, "get_live_streams"),
                                                  timeout=120)
                    self.assertEqual(status, 200)
                    self.assertEqual(headers.get("Transfer-Encoding") == "chunked",
                                     framing == "chunked")
                    listed = json.loads(body)
                    self.assertEqual(len(listed), count)
                    self.assertEqual(int(listed[-1]["stream_id"]), count)
                    del listed, body
            categories = json.loads(fetch(fake, api_target(fake, "get_live_categories"))[2])
            self.assertEqual(len(categories), 500 if count >= 50000 else count // 100)
            with open(f"/proc/{fake.process.pid}/status") as status_file:
                peak_kib = next(int(line.split()[1]) for line in status_file
                                if line.startswith("VmHWM:"))
            # The body is about 60 MB; a provider that built it whole would hold that much.
            self.assertLess(peak_kib, 45 * 1024)

    def test_sizes_change_while_running(self):
        with FakeProvider(live=3) as fake:
            fake.catalogue(live=0, series=1)
            self.assertEqual(fetch(fake, api_target(fake, "get_live_streams"))[2], b"[]")
            series = json.loads(fetch(fake, api_target(fake, "get_series"))[2])
            self.assertEqual(len(series), 1)
            fake.reset()
            listed = json.loads(fetch(fake, api_target(fake, "get_live_streams"))[2])
            self.assertEqual(len(listed), 3)
            # The sizes of the lists generated for the current catalogue.
            fake.catalogue(live=40, vod=20, series=10, warm=True)
            bodies = fake.control("GET", "/__fake/bodies")
            self.assertEqual(sorted(bodies), ["get_live_streams", "get_series", "get_vod_streams"])
            for action, size in bodies.items():
                self.assertEqual(len(fetch(fake, api_target(fake, action))[2]), size)
            # The smallest records, for lists of millions.
            fake.catalogue(live=3, series=2, tiny=True)
            self.assertEqual(fetch(fake, api_target(fake, "get_live_streams"))[2],
                             b'[["",1],["",2],["",3]]')
            self.assertEqual(fetch(fake, api_target(fake, "get_series"))[2], b'[[1,""],[2,""]]')
            fake.catalogue(tiny=False)
            self.assertEqual(len(json.loads(fetch(fake, api_target(fake, "get_live_streams"))[2])[0]),
                             14)


class M3uPlaylists(unittest.TestCase):
    """The M3U routes, read with a plain client that decodes nothing."""

    @classmethod
    def setUpClass(cls):
        cls.fake = FakeProvider()

    @classmethod
    def tearDownClass(cls):
        cls.fake.close()

    def setUp(self):
        self.fake.reset()

    def test_generated_list_in_each_line_end_and_framing(self):
        base = f"http://127.0.0.1:{self.fake.port}"
        for eol, end in (("lf", "\n"), ("crlf", "\r\n"), ("cr", "\r")):
            for framing in ("length", "chunked"):
                status, headers, body = fetch(
                    self.fake, f"/m3u/list.m3u?entries=30&eol={eol}&framing={framing}")
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("Transfer-Encoding") == "chunked",
                                 framing == "chunked")
                if framing == "length":
                    self.assertEqual(int(headers["Content-Length"]), len(body))
                text = body.decode()
                lines = text.split(end)
                self.assertTrue(lines[0].startswith("#EXTM3U"), (eol, framing))
                self.assertEqual(text.count("#EXTINF"), 30)
                self.assertIn(f"{base}/m3u/stream/30.ts", lines)
                self.assertIn('#EXTINF:-1 tvg-id="canal1.m3u" tvg-name="Ley y Orden, UVE 1" '
                              'tvg-country="ES" tvg-language="Español" group-title="Series",'
                              'Ley y Orden, UVE 1', lines)
                self.assertIn("#EXTGRP:Documentales", lines)  # entry 14
                if eol != "crlf":
                    self.assertNotIn("\r\n", text)

    def test_sized_bodies_are_exact(self):
        for size in (0, 10, 1000, 262144, 3 * 1048576 + 7):
            status, headers, body = fetch(self.fake, f"/m3u/sized.m3u?bytes={size}&entries=2")
            self.assertEqual(status, 200)
            self.assertEqual(int(headers["Content-Length"]), size)
            self.assertEqual(len(body), size)
        _, _, body = fetch(self.fake, "/m3u/sized.m3u?bytes=5000&entries=2")
        self.assertEqual(body.decode().count("#EXTINF"), 2)

    def test_gzip_bom_and_status(self):
        status, headers, body = fetch(self.fake, "/m3u/list.m3u?entries=500&gzip=1&bom=1")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Encoding"], "gzip")
        self.assertEqual(int(headers["Content-Length"]), len(body))
        plain = gzip.decompress(body)
        self.assertTrue(plain.startswith(b"\xef\xbb\xbf#EXTM3U"))
        self.assertLess(len(body), len(plain) // 3)
        self.assertEqual(plain.count(b"#EXTINF"), 500)
        status, headers, _ = fetch(self.fake, "/m3u/list.m3u?entries=500&gzip=1&framing=chunked")
        self.assertEqual(headers["Transfer-Encoding"], "chunked")
        self.assertEqual(fetch(self.fake, "/m3u/list.m3u?status=404")[0], 404)
        self.fake.script_path("/m3u/list.m3u", [{"status": 503}, {}])
        self.assertEqual(fetch(self.fake, "/m3u/list.m3u")[0], 503)
        self.assertEqual(fetch(self.fake, "/m3u/list.m3u")[0], 200)

    def test_redirect_chain(self):
        status, headers, body = fetch(self.fake, "/m3u/redirect?to=/m3u/list.m3u%3Fentries%3D3"
                                                 "&hops=3&code=301")
        self.assertEqual(status, 301)
        self.assertTrue(body)
        hops = 1
        while status in (301, 302):
            status, headers, body = fetch(self.fake, headers["Location"])
            hops += 1
        self.assertEqual(hops, 4)
        self.assertEqual(body.decode().count("#EXTINF"), 3)

    def test_drip_sends_the_body_slowly(self):
        data, _ = raw_exchange(self.fake, "/m3u/sized.m3u?bytes=400&drip=100,0.3",
                               until=lambda d: len(split_head(d)[1]) >= 400)
        head, body = split_head(data)
        self.assertIn("Content-Length: 400", head)
        self.assertEqual(len(body), 400)
        entries = [e for e in self.fake.log() if e["path"] == "/m3u/sized.m3u"]
        self.assertEqual(entries[-1]["outcome"]["drip"], [100, 0.3])

    def test_real_playlist(self):
        import m3u
        path = m3u.default_real_playlist()
        if not os.path.isfile(path):
            self.skipTest(f"{path} is absent: the real playlist lives beside the repository, "
                          "in the workspace's shared/data, and is not copied into it")
        status, headers, body = fetch(self.fake, "/m3u/real.m3u8")
        self.assertEqual(status, 200)
        with open(path, "rb") as f:
            self.assertEqual(body, f.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""Imports end to end through the headless driver: an M3U list and an Xtream account from the
fake provider each end in a searchable catalogue, their progress messages before the reply."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fake_provider"))
from fake import FakeProvider  # noqa: E402
import m3u  # noqa: E402

DRIVER = None
CHANNEL = 7


class Session:
    """One driver process fed one call at a time: each call waits for its reply."""

    def __init__(self, data_home):
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        self.process = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.next_id = 0

    def call(self, cmd, args):
        """(reply, channel messages of the call in order); the messages all came first."""
        self.next_id += 1
        request = {"id": self.next_id, "cmd": cmd, "args": args}
        self.process.stdin.write((json.dumps(request) + "\n").encode())
        self.process.stdin.flush()
        messages = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise AssertionError(f"the driver ended before replying to {cmd}")
            out = json.loads(line)
            if out.get("id") != self.next_id:
                raise AssertionError(f"a line of another call: {line!r}")
            if "channel" in out:
                messages.append(out)
                continue
            return out, messages

    def close(self):
        """Ends the session; gives (exit code, standard error)."""
        self.process.stdin.close()
        err = self.process.stderr.read().decode()
        code = self.process.wait(60)
        self.process.stdout.close()
        self.process.stderr.close()
        return code, err


def with_channel(args):
    return dict(args, onProgress={"__channel__": CHANNEL})


class Imports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeProvider()

    @classmethod
    def tearDownClass(cls):
        cls.fake.close()

    def setUp(self):
        self.fake.reset()
        self.tmp = tempfile.TemporaryDirectory()
        self.session = Session(self.tmp.name)

    def tearDown(self):
        if self.session.process.poll() is None:
            self.session.close()
        self.tmp.cleanup()

    def finish(self):
        code, err = self.session.close()
        self.assertEqual(code, 0, err)
        return err

    def log_text(self):
        with open(os.path.join(self.tmp.name, "com.lumoracast.app", "lumoracast.log")) as log:
            return log.read()

    def test_an_m3u_list_becomes_a_searchable_catalogue(self):
        url = self.fake.url("/m3u/list.m3u?entries=3000&gzip=1")
        reply, messages = self.session.call(
            "add_m3u_url", with_channel({"name": "Lista de prueba", "url": url}))
        self.assertEqual(reply, {"id": 1, "ok": {"id": 1, "name": "Lista de prueba",
                                                 "kind": "m3u_url", "channel_count": 3000,
                                                 "username": None}})
        self.assertTrue(all(m["channel"] == str(CHANNEL) for m in messages))
        stages = [m["msg"]["stage"] for m in messages]
        self.assertEqual(stages[-1], "lists.stageSave")
        self.assertEqual(set(stages[:-1]), {"lists.stageDownload"})
        self.assertGreaterEqual(len(stages), 3)
        self.assertEqual(messages[0]["msg"], {"stage": "lists.stageDownload", "fraction": 0,
                                              "bytes": 0})
        for m in messages[1:-1]:
            self.assertLessEqual(m["msg"]["fraction"], 1)

        reply, _ = self.session.call("list_channels",
                                     {"contentType": "live", "search": "ñandú 299"})
        names = [row["name"] for row in reply["ok"]]
        self.assertEqual(names, ["Infantil Ñandú 2995"])
        reply, _ = self.session.call("list_categories", {"contentType": "live"})
        self.assertEqual(sorted(reply["ok"]), sorted(m3u.GROUPS))
        reply, messages = self.session.call("refresh_playlist", {"id": 1})
        self.assertEqual(reply["ok"], None)
        self.assertEqual(messages, [])
        reply, _ = self.session.call("content_counts", {})
        self.assertEqual(reply["ok"], {"live": 3000, "movie": 0, "series": 0, "playlists": 1})
        self.finish()

    def test_an_xtream_account_becomes_a_searchable_catalogue(self):
        # Typed without a scheme: the plain-HTTP fake refuses TLS, so the add falls back.
        reply, messages = self.session.call("add_xtream", with_channel({
            "name": "Proveedor", "server": self.fake.address, "username": self.fake.user,
            "password": self.fake.password}))
        self.assertEqual(reply, {"id": 1, "ok": {"id": 1, "name": "Proveedor", "kind": "xtream",
                                                 "channel_count": 20, "username": "usuario"}})
        self.assertEqual([m["msg"] for m in messages],
                         [{"stage": stage, "fraction": None, "bytes": 0} for stage in
                          ("lists.stageLive", "lists.stageMovies", "lists.stageSeries",
                           "lists.stageSave")])
        reply, _ = self.session.call("list_channels", {"contentType": "movie", "search": "amélie"})
        self.assertEqual([row["name"] for row in reply["ok"]], ["Amélie (1953)"])
        self.assertTrue(reply["ok"][0]["url"].startswith(self.fake.server + "/movie/usuario/"))
        reply, _ = self.session.call("list_series", {"search": "élite"})
        self.assertEqual([row["name"] for row in reply["ok"]], ["Élite 3"])
        reply, _ = self.session.call("content_counts", {"playlistId": 1})
        self.assertEqual(reply["ok"], {"live": 12, "movie": 8, "series": 5, "playlists": 1})
        err = self.finish()
        note = (f"[add_xtream] {self.fake.address} no responde por HTTPS: se conecta por HTTP "
                "(credenciales en claro)")
        self.assertIn(note + "\n", err)
        self.assertIn(note, self.log_text())
        self.assertNotIn(self.fake.password, err + self.log_text())

    def test_the_real_playlist(self):
        path = m3u.default_real_playlist()
        if not os.path.isfile(path):
            self.skipTest(f"{path} is absent: the real playlist lives beside the repository, in "
                          "the workspace's shared/data, and is not copied into it")
        reply, messages = self.session.call(
            "add_m3u_url", with_channel({"name": "Free TV", "url": self.fake.url("/m3u/real.m3u8")}))
        self.assertEqual(reply["ok"]["channel_count"], 2059)
        self.assertEqual(messages[-1]["msg"]["stage"], "lists.stageSave")
        reply, _ = self.session.call("list_channels", {"contentType": "live", "search": "kanali 7"})
        self.assertIn("Kanali 7 \u24c8", [row["name"] for row in reply["ok"]])
        self.finish()


if __name__ == "__main__":
    DRIVER = sys.argv.pop(1)
    unittest.main(verbosity=2)

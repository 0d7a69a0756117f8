#!/usr/bin/env python3
"""The four Xtream detail commands answering through the real headless driver (set-up,
dispatcher, runtime, iptv.db) against the fake provider on loopback."""
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fake_provider"))
from fake import FakeProvider  # noqa: E402

DRIVER = None


def call(id_, cmd, args):
    return json.dumps({"id": id_, "cmd": cmd, "args": args})


class HeadlessXtream(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeProvider(live=10, vod=10, series=5)

    @classmethod
    def tearDownClass(cls):
        cls.fake.close()

    def setUp(self):
        self.fake.reset()
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.tmp.name, "com.lumoracast.app")
        # A first run makes iptv.db; the playlist goes in beside the driver, as a stored account.
        self.run_driver([])
        db = sqlite3.connect(os.path.join(self.folder, "iptv.db"))
        db.execute("INSERT INTO playlists (id, name, kind, url, username, password) VALUES "
                   "(1, 'Fake', 'xtream', ?, ?, ?)",
                   (self.fake.address + "/", self.fake.user, self.fake.password))
        db.commit()
        db.close()

    def tearDown(self):
        self.tmp.cleanup()

    def run_driver(self, lines):
        env = dict(os.environ, XDG_DATA_HOME=self.tmp.name)
        proc = subprocess.run([DRIVER], input="".join(l + "\n" for l in lines).encode(),
                              capture_output=True, env=env, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode())
        replies = {}
        for line in proc.stdout.decode().splitlines():
            reply = json.loads(line)
            replies[reply["id"]] = reply
        return replies, proc.stderr.decode()

    def log_text(self):
        with open(os.path.join(self.folder, "lumoracast.log"), encoding="utf-8") as log:
            return log.read()

    def test_the_four_commands_answer(self):
        server = "http://" + self.fake.address
        replies, _ = self.run_driver([
            call(1, "get_account_info", {"playlistId": 1}),
            call(2, "get_movie_info", {"playlistId": 1,
                                       "channelUrl": server + "/movie/u/p/5000002.mkv"}),
            call(3, "get_series_episodes", {"playlistId": 1, "seriesId": 2}),
            call(4, "get_channel_epg", {"playlistId": 1, "channelUrl": server + "/live/u/p/3.ts"}),
        ])
        self.assertEqual(replies[1], {"id": 1, "ok": {"status": "Active", "exp_date": 1893456000,
                                                      "is_trial": False}})
        self.assertEqual(replies[2]["ok"], {
            "plot": "Argumento de la película 2.", "cast": "Penélope Cruz, Javier Bardem",
            "director": "Director 2", "genre": "Drama, Comedia", "release_date": "1952-05-16",
            "duration": "5400", "rating": "7.5", "backdrop": server + "/backdrops/vod/2.jpg"})
        series = replies[3]["ok"]
        self.assertEqual(list(series), ["info", "seasons"])
        self.assertEqual(series["info"]["genre"], "Drama")
        self.assertEqual([s["season"] for s in series["seasons"]], [1, 2, 3])
        for season in series["seasons"]:
            numbers = [e["episode_num"] for e in season["episodes"]]
            self.assertEqual(numbers, sorted(numbers))
            for episode in season["episodes"]:
                self.assertTrue(episode["url"].startswith(
                    server + "/series/" + self.fake.user + "/" + self.fake.password + "/"))
        epg = replies[4]["ok"]
        self.assertEqual(len(epg), 8)
        self.assertEqual(epg[0]["title"], "Telediario")
        self.assertTrue(epg[0]["now"])
        self.assertEqual(list(epg[0]), ["title", "description", "start", "end", "now"])
        # One request each; the four run at once, so in any order.
        keys = sorted(entry["key"] for entry in self.fake.log())
        self.assertEqual(keys, ["account", "get_series_info", "get_short_epg", "get_vod_info"])

    def test_failures_reply_codes_and_keep_credentials_out_of_log_and_stderr(self):
        self.fake.answer("account", status=403)
        self.fake.answer("get_vod_info", status=503)
        self.fake.answer("get_series_info", raw="<b>" + self.fake.password + "</b>")
        self.fake.answer("get_short_epg", drop=True)
        replies, stderr = self.run_driver([
            call(1, "get_account_info", {"playlistId": 1}),
            call(2, "get_movie_info", {"playlistId": 1, "channelUrl": "5000001.mp4"}),
            call(3, "get_series_episodes", {"playlistId": 1, "seriesId": 1}),
            call(4, "get_channel_epg", {"playlistId": 1, "channelUrl": "1.ts"}),
            call(5, "get_series_episodes", {"playlistId": 1}),
        ])
        self.assertEqual(replies[1]["err"], "__error_account__")
        self.assertEqual(replies[2]["err"], "__error_provider__")
        self.assertEqual(replies[3]["err"], "__error_provider__")
        self.assertEqual(replies[4]["err"], "__error_connection__")
        self.assertIn("seriesId", replies[5]["err"])
        log = self.log_text()
        self.assertIn("error get_account_info __error_account__: respuesta HTTP 403 Forbidden", log)
        self.assertIn("error get_series_episodes __error_provider__: serie no valida: ", log)
        for secret in (self.fake.password, self.fake.user, self.fake.address, "player_api"):
            self.assertNotIn(secret, log)
            self.assertNotIn(secret, stderr)


if __name__ == "__main__":
    DRIVER = sys.argv.pop(1)
    unittest.main()

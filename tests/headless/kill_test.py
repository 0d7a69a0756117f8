#!/usr/bin/env python3
"""The headless driver killed (SIGKILL) at random moments of a save, again and again, against the
fake provider. After each kill the next start's set-up opens iptv.db, and the file must be sound
(integrity_check, both search tables' integrity-check, also against their tables) with every
playlist wholly as it was or wholly as the killed save would have left it.

usage: kill_test.py DRIVER import|update|refresh [KILLS]
  import   add_m3u_url of a new list: afterwards the list is absent, or present with all of it
  update   update_playlist of an M3U list between two sources: name, address and channels all
           of one source
  refresh  refresh_playlist of an Xtream account whose catalogue changes between two sizes:
           live, movies and series all of one size
Each kill comes at a random delay after the save's start, drawn over the length of a whole save
as calibration saves measured it (to 25 % past its end, so both sides of the commit are hit);
the start is the save stage's progress message, or for refresh, which sends no progress, the
fake's receipt of its last list request. Prints one line:
  kill <scenario> kills <n> before reply <n> playlists checked <n> kept <n> saved <n> save ms <d>
(before reply: kills that came before the save's reply; kept: the playlist as before the killed
save; saved: as the save left it).
"""
import json
import os
import queue
import random
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fake_provider"))
from fake import FakeProvider  # noqa: E402
import m3u  # noqa: E402

PROGRESS = {"__channel__": 3}
STABLE_ENTRIES = 150
IMPORT_ENTRIES = 3000
UPDATE_ENTRIES = (3000, 2200)
# (live, vod, series) of the refreshed account's two catalogues.
REFRESH_SIZES = ((1600, 600, 250), (1200, 400, 150))
WAIT = 120


class Driver:
    """One driver process; its output lines land in a queue with the time they arrived."""

    def __init__(self, data_home, log):
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        self.process = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=log, env=env)
        self.lines = queue.Queue()
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), json.loads(line)))
        self.lines.put((time.monotonic(), None))

    def send(self, cmd, args):
        self.next_id += 1
        line = json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n"
        self.process.stdin.write(line.encode())
        self.process.stdin.flush()
        return self.next_id, time.monotonic()

    def next_line(self, timeout=WAIT):
        at, out = self.lines.get(timeout=timeout)
        if out is None:
            raise AssertionError(f"the driver ended (code {self.process.wait()})")
        return at, out

    def reply_to(self, call_id):
        """(time, reply) of call_id, skipping its channel messages."""
        while True:
            at, out = self.next_line()
            if out.get("id") == call_id and "channel" not in out:
                return at, out

    def call(self, cmd, args):
        call_id, _ = self.send(cmd, args)
        _, out = self.reply_to(call_id)
        if "ok" not in out:
            raise AssertionError(f"{cmd} failed: {out}")
        return out["ok"]

    def save_stage(self, call_id):
        """Time of the save stage's progress message of call_id."""
        while True:
            at, out = self.next_line()
            if out.get("id") != call_id:
                continue
            if "channel" not in out:
                raise AssertionError(f"a reply before the save stage: {out}")
            if out["msg"].get("stage") == "lists.stageSave":
                return at

    def replied_before(self, call_id, moment):
        """Whether the reply to call_id came out before moment (the process has ended)."""
        while True:
            at, out = self.lines.get(timeout=WAIT)
            if out is None:
                return False
            if out.get("id") == call_id and "channel" not in out and at < moment:
                return True

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.process.stdin.close()

    def close(self):
        self.process.stdin.close()
        code = self.process.wait(WAIT)
        if code != 0:
            raise AssertionError(f"the driver exited {code}")


def m3u_rows(base, entries):
    return sorted((m3u.entry_name(n), f"{base}/m3u/stream/{n}.ts") for n in range(1, entries + 1))


class Scenario:
    def __init__(self, name, fake, data_home, log):
        self.name, self.fake, self.data_home, self.log = name, fake, data_home, log
        self.base = fake.server
        self.db_path = os.path.join(data_home, "com.lumoracast.app", "iptv.db")
        # playlist id -> {label: state}; the killed one has two, "a" and "b", the others one.
        self.expected = {}
        self.state = None  # the killed playlist's label
        self.checked = 0
        self.outcomes = {"kept": 0, "saved": 0}  # the kill came before or after the commit

    def m3u_state(self, name, entries):
        """An M3U playlist wholly from list.m3u?entries=entries: its row's name and address, and
        its channels' names and addresses."""
        url = self.fake.url(f"/m3u/list.m3u?entries={entries}")
        return {"name": name, "url": url, "channels": m3u_rows(self.base, entries)}

    def add_stable(self, driver):
        """A small M3U list and a small Xtream account that no kill may touch."""
        stable = driver.call("add_m3u_url", {"name": "Fija", "url": self.fake.url(
            f"/m3u/list.m3u?entries={STABLE_ENTRIES}"), "onProgress": PROGRESS})
        self.expected[stable["id"]] = {"fixed": self.m3u_state("Fija", STABLE_ENTRIES)}
        self.fake.catalogue(live=40, vod=20, series=10)
        account = driver.call("add_xtream", {"name": "Cuenta", "server": self.fake.server,
                                             "username": self.fake.user,
                                             "password": self.fake.password,
                                             "onProgress": PROGRESS})
        self.expected[account["id"]] = {"fixed": {"name": "Cuenta", "sizes": (40, 20, 10)}}
        return account["id"]

    def check(self):
        """The file as set-up left it: sound, each playlist wholly in one of its states."""
        db = sqlite3.connect(self.db_path, isolation_level=None)
        try:
            found = db.execute("PRAGMA integrity_check").fetchall()
            if found != [("ok",)]:
                raise AssertionError(f"integrity_check: {found}")
            for table in ("channels_fts", "series_fts"):
                # Each raises on a fault: the first checks the index itself; on an external
                # content table only the second (rank 1) compares it with its table's rows.
                db.execute(f"INSERT INTO {table}({table}) VALUES('integrity-check')")
                db.execute(f"INSERT INTO {table}({table}, rank) VALUES('integrity-check', 1)")
            rows = db.execute("SELECT id, name, url FROM playlists ORDER BY id").fetchall()
            present = {row[0]: row for row in rows}
            for playlist_id, states in self.expected.items():
                found = self.state_of(db, present.get(playlist_id), states)
                if found is None:
                    raise AssertionError(f"playlist {playlist_id} is neither old nor new")
                if "fixed" not in states:
                    self.state = found
                self.checked += 1
            extra = set(present) - set(self.expected)
            if extra:
                raise AssertionError(f"playlists nobody saved: {sorted(extra)}")
        finally:
            db.close()

    def state_of(self, db, row, states):
        for label, state in states.items():
            if state is None:
                if row is None:
                    return label
                continue
            if row is None or row[1] != state["name"]:
                continue
            if "sizes" in state:
                if xtream_sizes(db, row[0]) == state["sizes"]:
                    return label
                continue
            if row[2] != state["url"]:
                continue
            channels = db.execute("SELECT name, url FROM channels WHERE playlist_id = ? "
                                  "ORDER BY name, url", (row[0],)).fetchall()
            if sorted(channels) == state["channels"]:
                return label
        return None


def xtream_sizes(db, playlist_id):
    """(live, vod, series) held, or None when a section's records are not the catalogue's own
    (ids 1..n of live streams and series)."""
    live_urls = [r[0] for r in db.execute(
        "SELECT url FROM channels WHERE playlist_id = ? AND content_type = 'live'", (playlist_id,))]
    ids = sorted(int(m.group(1)) for m in (re.search(r"/(\d+)\.\w+$", u) for u in live_urls) if m)
    movies = db.execute("SELECT count(*) FROM channels WHERE playlist_id = ? AND "
                        "content_type = 'movie'", (playlist_id,)).fetchone()[0]
    series = sorted(r[0] for r in db.execute(
        "SELECT series_id FROM series WHERE playlist_id = ?", (playlist_id,)))
    if ids != list(range(1, len(live_urls) + 1)) or series != list(range(1, len(series) + 1)):
        return None
    return (len(live_urls), movies, len(series))


def last_fetch_time(fake, since, deadline):
    """When the fake received the refresh's last list request (get_series) after seq since:
    the save begins once that short list is read."""
    while time.monotonic() < deadline:
        for entry in fake.log(since):
            if entry.get("key") == "get_series":
                return entry["time"]
        time.sleep(0.005)
    raise AssertionError("the refresh never asked for its series")


def last_seq(fake):
    entries = fake.log()
    return entries[-1]["seq"] + 1 if entries else 0


class Run:
    def __init__(self, scenario_name, kills):
        self.name, self.kills = scenario_name, kills
        self.rng = random.Random(int(os.environ.get("KILL_SEED", str(time.time_ns()))))
        self.during = 0  # kills that came before the reply

    def main(self):
        with FakeProvider() as fake, tempfile.TemporaryDirectory() as home, \
                open(os.path.join(home, "driver.log"), "wb") as log:
            self.fake = fake
            s = Scenario(self.name, fake, home, log)
            driver = Driver(home, log)
            account = s.add_stable(driver)
            target = self.prepare(s, driver, account)
            # Calibration: saves run to their end give the length the kills are drawn over; both
            # ways, since one may write more than the other, and again every tenth kill, as the
            # machine's load changes.
            lengths = [self.save_window(s, driver, target) for _ in range(2)]
            s.check()
            for kill in range(self.kills):
                if kill and kill % 10 == 0:
                    lengths = [lengths[-1], self.save_window(s, driver, target)]
                window = max(lengths)
                command, args = self.next_command(s, target)
                since = last_seq(fake) if self.name == "refresh" else None
                call_id, _ = driver.send(command, args)
                start = self.save_start(driver, call_id, since)
                time.sleep(max(0.0, start + self.rng.uniform(0.0, 1.25) * window - time.monotonic()))
                killed_at = time.monotonic()
                driver.kill()
                replied = driver.replied_before(call_id, killed_at)
                self.during += 0 if replied else 1
                before = s.state
                driver = Driver(home, log)
                driver.call("list_playlists", {})  # set-up opened the file
                s.check()
                s.outcomes["kept" if s.state == before else "saved"] += 1
                if self.name == "import" and s.state == "b":
                    driver.call("delete_playlist", {"id": target})
                    s.state = "a"
            driver.close()
            s.check()
            print(f"kill {self.name} kills {self.kills} before reply {self.during} playlists "
                  f"checked {s.checked} kept {s.outcomes['kept']} saved {s.outcomes['saved']} "
                  f"save ms {round(max(lengths) * 1000)}", flush=True)
            if self.kills >= 10 and 0 in s.outcomes.values():
                raise AssertionError(f"every kill ended the same way: {s.outcomes}")

    def prepare(self, s, driver, account):
        if self.name == "import":
            # The added list takes the next id; deleted after a kill that let it commit.
            target = account + 1
            s.expected[target] = {"a": None,
                                  "b": s.m3u_state("Importada", IMPORT_ENTRIES)}
            return target
        if self.name == "update":
            a, b = UPDATE_ENTRIES
            edited = driver.call("add_m3u_url", {"name": "Lista A", "url": s.fake.url(
                f"/m3u/list.m3u?entries={a}"), "onProgress": PROGRESS})
            s.expected[edited["id"]] = {"a": s.m3u_state("Lista A", a),
                                        "b": s.m3u_state("Lista B", b)}
            s.state = "a"
            return edited["id"]
        # refresh: an account of its own, first with the first catalogue.
        s.fake.catalogue(live=REFRESH_SIZES[0][0], vod=REFRESH_SIZES[0][1],
                         series=REFRESH_SIZES[0][2], warm=True)
        refreshed = driver.call("add_xtream", {"name": "Refrescada", "server": s.fake.server,
                                               "username": s.fake.user,
                                               "password": s.fake.password,
                                               "onProgress": PROGRESS})
        s.expected[refreshed["id"]] = {
            "a": {"name": "Refrescada", "sizes": REFRESH_SIZES[0]},
            "b": {"name": "Refrescada", "sizes": REFRESH_SIZES[1]}}
        s.state = "a"
        return refreshed["id"]

    def next_command(self, s, target):
        """The command that turns the target's current state into the other one."""
        if self.name == "import":
            return "add_m3u_url", {"name": "Importada", "url": s.fake.url(
                f"/m3u/list.m3u?entries={IMPORT_ENTRIES}"), "onProgress": PROGRESS}
        if self.name == "update":
            goal = s.expected[target]["b" if s.state == "a" else "a"]
            return "update_playlist", {"id": target, "name": goal["name"], "url": goal["url"],
                                       "username": None, "password": None,
                                       "onProgress": PROGRESS}
        live, vod, series = REFRESH_SIZES[1 if s.state == "a" else 0]
        s.fake.catalogue(live=live, vod=vod, series=series, warm=True)
        return "refresh_playlist", {"id": target}

    def save_start(self, driver, call_id, since):
        """When the save of call_id begins: its save stage's message, or for refresh (which
        sends no progress) the last list request."""
        if self.name == "refresh":
            return last_fetch_time(self.fake, since, time.monotonic() + WAIT)
        return driver.save_stage(call_id)

    def save_window(self, s, driver, target):
        """How long one whole save takes, from its start to the reply. The target then holds its
        other state."""
        name, args = self.next_command(s, target)
        since = last_seq(s.fake) if self.name == "refresh" else None
        call_id, _ = driver.send(name, args)
        start = self.save_start(driver, call_id, since)
        end, out = driver.reply_to(call_id)
        if "ok" not in out:
            raise AssertionError(f"{name} failed: {out}")
        if self.name == "import":
            driver.call("delete_playlist", {"id": target})
            s.state = "a"
        else:
            s.state = "b" if s.state == "a" else "a"
        return end - start


if __name__ == "__main__":
    DRIVER = sys.argv[1]
    Run(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 50).main()

#!/usr/bin/env python3
"""End-to-end cases of the headless driver: JSON calls in, JSON lines out, exit codes."""
import json
import os
import resource
import sqlite3
import subprocess
import sys
import tempfile
import unittest

DRIVER = None


def run(lines, data_home, timeout=120):
    """Runs the driver with lines on stdin; returns (exit code, stdout lines, stderr)."""
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    text = "".join(line + "\n" for line in lines)
    proc = subprocess.run([DRIVER], input=text.encode(), capture_output=True, env=env,
                          timeout=timeout)
    out = [line for line in proc.stdout.decode().split("\n") if line]
    return proc.returncode, out, proc.stderr.decode()


def run_bytes(lines, data_home, timeout=120):
    """Like run, with lines given as bytes (raw invalid UTF-8 goes in as it is)."""
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    data = b"".join(line + b"\n" for line in lines)
    proc = subprocess.run([DRIVER], input=data, capture_output=True, env=env, timeout=timeout)
    out = [line for line in proc.stdout.decode().split("\n") if line]
    return proc.returncode, out, proc.stderr.decode()


def call(id_, cmd, args=None, **extra):
    request = {"id": id_, "cmd": cmd}
    if args is not None:
        request["args"] = args
    request.update(extra)
    return json.dumps(request)


class Driver(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = self.tmp.name
        self.folder = os.path.join(self.home, "com.lumoracast.app")

    def tearDown(self):
        self.tmp.cleanup()

    def replies(self, lines):
        code, out, err = run(lines, self.home)
        self.assertEqual(code, 0, err)
        by_id = {}
        for line in out:
            reply = json.loads(line)
            self.assertNotIn(reply["id"], by_id, "replied twice: " + line)
            by_id[reply["id"]] = reply
        return by_id, out, err

    def test_content_counts_of_a_new_data_folder(self):
        code, out, err = run(['{"id":1,"cmd":"content_counts","args":{}}'], self.home)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, ['{"id":1,"ok":{"live":0,"movie":0,"series":0,"playlists":0}}'])
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "iptv.db")))
        with open(os.path.join(self.folder, "lumoracast.log")) as log:
            self.assertRegex(log.read(), r"^\d+ app start\n$")

    def test_newer_schema_stops_with_101(self):
        os.makedirs(self.folder)
        db = sqlite3.connect(os.path.join(self.folder, "iptv.db"))
        db.execute("PRAGMA user_version = 4")
        db.commit()
        db.close()
        code, out, err = run(['{"id":1,"cmd":"content_counts","args":{}}'], self.home)
        self.assertEqual(code, 101)
        self.assertEqual(out, [])
        self.assertIn("la base de datos fue creada por una versión más reciente (esquema 4 > 3)",
                      err)

    def test_unusable_data_folder_stops_with_101(self):
        with open(os.path.join(self.home, "com.lumoracast.app"), "w") as f:
            f.write("not a folder")
        code, out, err = run([], self.home)
        self.assertEqual(code, 101)
        self.assertIn("set-up failed", err)

    def test_a_session_of_calls(self):
        by_id, out, err = self.replies([
            call(1, "list_playlists", {}),
            call(2, "Stop"),
            call(3, "stop "),
            call(4, "cancel_add", {}),
            call("five", "list_channels", {"contentType": "live", "limit": 2e2}),
            call(6, "rename_playlist", {"id": 1}),
            call(7, "delete_playlist", {"id": 1}, window="pip"),
            call(8, "list_categories"),  # no args at all: the first required key is missing
            "not json at all",
            "",
            call(9, "export_diagnostics", {"frontend": "page log password=hunter2"}),
            call(10, "favorite_keys", {"playlistId": None}),
        ])
        self.assertEqual(by_id[1], {"id": 1, "ok": []})
        self.assertEqual(by_id[2], {"id": 2, "err": "Command Stop not found"})
        self.assertEqual(by_id[3], {"id": 3, "err": "Command stop  not found"})
        self.assertEqual(by_id[4], {"id": 4, "ok": None})
        self.assertEqual(by_id["five"]["err"],
                         "invalid args `limit` for command `list_channels`: invalid type: "
                         "floating point `200.0`, expected i64")
        self.assertIn("`name` for command `rename_playlist`", by_id[6]["err"])
        self.assertEqual(by_id[7], {"id": 7, "ok": None})
        self.assertIn("`contentType` for command `list_categories`: missing required key",
                      by_id[8]["err"])
        report = os.path.join(self.folder, "diagnostics.txt")
        self.assertEqual(by_id[9], {"id": 9, "ok": report})
        self.assertEqual(by_id[10], {"id": 10, "ok": []})
        self.assertEqual(len(out), 10)
        self.assertIn("line 9 is not a call", err)
        with open(report) as f:
            text = f.read()
        self.assertIn("--- ui log ---\npage log password=***\n", text)
        self.assertNotIn("hunter2", text + err)

    def test_many_calls_in_flight_are_each_answered_once(self):
        lines = []
        for i in range(400):
            if i % 3 == 0:
                lines.append(call(i, "content_counts", {}))
            elif i % 3 == 1:
                lines.append(call(i, "list_channels", {"contentType": "movie", "offset": i}))
            else:
                lines.append(call(i, "cancel_add"))
        by_id, out, _ = self.replies(lines)
        self.assertEqual(sorted(by_id), list(range(400)))
        self.assertEqual(len(out), 400)
        for i, reply in by_id.items():
            self.assertIn("ok", reply, reply)

    def test_proxy_settings_round_trip_without_leaking_the_password(self):
        secret = "hunter2:@/%41"
        config = {"enabled": True, "scheme": "http", "host": "127.0.0.1", "port": 3128,
                  "username": "u", "password": secret}
        # Calls in flight together run in no set order: one run per step.
        by_id, _, err = self.replies([call(1, "get_proxy", {})])
        self.assertEqual(by_id[1]["ok"], {"enabled": False, "scheme": "", "host": "", "port": 0,
                                          "username": None, "password": None})
        by_id, _, err1 = self.replies([
            call(2, "set_proxy", {"config": config}),
            call(3, "set_proxy", {"config": {"enabled": True, "scheme": "http", "host": "h"}}),
        ])
        self.assertEqual(by_id[2], {"id": 2, "ok": None})
        self.assertIn("invalid args `config` for command `set_proxy`", by_id[3]["err"])
        # The next start applies the stored record; get_proxy gives the password back.
        by_id, _, err2 = self.replies([call(4, "get_proxy", {})])
        self.assertEqual(by_id[4]["ok"], config)
        with open(os.path.join(self.folder, "lumoracast.log")) as log:
            self.assertNotIn(secret, log.read() + err + err1 + err2)

    def test_nesting_deeper_than_the_limit_is_refused_with_an_error(self):
        # The root object and "args" are two levels; "x" adds its own.
        def deep(id_, levels):
            return ('{"id":%s,"cmd":"list_playlists","args":{"x":%s%s}}'
                    % (id_, "[" * levels, "]" * levels))
        too_deep = {"id": None, "err": "JSON nested deeper than 128 levels"}
        cases = [(1, 1, True), (2, 126, True), (3, 127, False), (4, 1000, False),
                 (5, 100000, False), (6, 300000, False)]
        by_id, out, err = self.replies([deep(i, levels) for i, levels, _ in cases])
        for id_, levels, runs in cases:
            if runs:
                self.assertEqual(by_id[id_], {"id": id_, "ok": []}, levels)
            else:
                self.assertEqual(by_id[id_], dict(too_deep, id=id_), levels)
        self.assertEqual(len(out), len(cases))

    def test_an_id_nested_too_deep_gets_no_reply_and_the_driver_goes_on(self):
        lines = [
            '{"id":%s,"cmd":"list_playlists"}' % ("[" * 100000 + "]" * 100000),
            '{"cmd":"list_playlists","id":{"a":%s}}' % ("[" * 200 + "]" * 200),
            '{"id":7,"cmd":"cancel_add","args":{"deep":%s}}' % ("{\"a\":" * 150 + "1"
                                                               + "}" * 150),
            call(8, "cancel_add"),
        ]
        by_id, out, err = self.replies(lines)
        self.assertEqual(by_id, {7: {"id": 7, "err": "JSON nested deeper than 128 levels"},
                                 8: {"id": 8, "ok": None}})
        self.assertIn("line 1 has an id that cannot be read", err)
        self.assertIn("line 2 has an id that cannot be read", err)

    def test_every_message_whose_id_can_be_read_gets_exactly_one_reply(self):
        cases = [
            # A lone surrogate (JSON.stringify of a name cut inside an emoji) reads as U+FFFD.
            (b'{"id":1,"cmd":"Stop\\ud83d"}', {"err": "Command Stop\ufffd not found"}),
            (b'{"id":2,"cmd":"list_channels","args":{"contentType":"live",'
             b'"search":"\\ud83d x"}}', {"ok": []}),
            # Raw invalid UTF-8 reads as U+FFFD too.
            (b'{"id":3,"cmd":"x\xff\xfe"}', {"err": "Command x\ufffd\ufffd not found"}),
            (b'{"id":4,"cmd":"list_channels","args":{"contentType":"live\xc3"}}',
             {"ok": []}),
            # A number no double holds is an argument error of its key.
            (b'{"id":5,"cmd":"list_channels","args":{"contentType":"live","limit":1e400}}',
             {"err": "invalid args `limit` for command `list_channels`: number out of range"}),
            (b'{"id":6,"cmd":"delete_playlist","args":{"id":-' + b"9" * 400 + b'}}',
             {"err": "invalid args `id` for command `delete_playlist`: number out of range"}),
            (b'{"id":7,"cmd":"set_proxy","args":{"config":{"port":[1E309]}}}',
             {"err": "invalid args `config` for command `set_proxy`: number out of range"}),
            (b'{"id":8,"cmd":"nope","args":{"x":1e400}}', {"err": "Command nope not found"}),
            (b'{"id":9,"cmd":"cancel_add","window":1e400}', {"ok": None}),
        ]
        code, out, err = run_bytes([line for line, _ in cases], self.home)
        self.assertEqual(code, 0, err)
        by_id = {}
        for line in out:
            reply = json.loads(line)
            self.assertNotIn(reply["id"], by_id, "replied twice: " + line)
            by_id[reply["id"]] = reply
        for i, (line, expected) in enumerate(cases, 1):
            self.assertEqual(by_id.get(i), dict(expected, id=i), line)
        self.assertEqual(len(out), len(cases))

    def test_ids_are_echoed_exactly_as_sent(self):
        ids = ["18446744073709551616", "9223372036854775808", "-9223372036854775809",
               "123456789012345678901234567890", "1.0", "-0", "1E2", "1e400", "0.1"]
        code, out, err = run(['{"id":%s,"cmd":"cancel_add"}' % id_ for id_ in ids]
                             + ['{"id":"\\ud800","cmd":"cancel_add"}',
                                '{"cmd":"cancel_add"}'], self.home)
        self.assertEqual(code, 0, err)
        echoed = sorted(line[len('{"id":'):-len(',"ok":null}')] for line in out)
        self.assertEqual(echoed, sorted(ids + ['"\ufffd"', "null"]))

    def test_empty_input_exits_at_once(self):
        code, out, err = run([], self.home)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, [])

    def test_start_up_without_its_threads_ends_with_its_reason(self):
        """With only so many threads to be had (the user's limit of processes), wherever the
        first one fails (the vault's worker, a task thread, the blocking pool, the fetch or
        lookup threads, the input's reader), the driver says why and exits with 101: it never
        hangs and never aborts. The child runs as a user of its own, so the limit counts its
        threads alone."""
        if os.geteuid() != 0:
            self.skipTest("only root can give the driver a user of its own")
        if "TSAN_OPTIONS" in os.environ:
            self.skipTest("ThreadSanitizer's own thread counts toward the limit")
        uid = 1500000000 + os.getpid()
        os.chown(self.home, uid, uid)
        runtime = "set-up failed: the runtime could not start its threads: "
        reader = "set-up failed: no thread to read the input: "
        # Threads it may start beside its own, and what it says.
        cases = [(0, runtime), (1, runtime), (7, runtime), (14, runtime), (25, runtime),
                 (29, reader)]
        for extra, reason in cases:
            with self.subTest(extra=extra):
                def limited(extra=extra):
                    os.setgroups([])
                    os.setresgid(uid, uid, uid)
                    os.setresuid(uid, uid, uid)
                    _, hard = resource.getrlimit(resource.RLIMIT_NPROC)
                    resource.setrlimit(resource.RLIMIT_NPROC, (1 + extra, hard))
                # The leak check at exit needs a thread of its own.
                env = dict(os.environ, XDG_DATA_HOME=self.home, ASAN_OPTIONS="detect_leaks=0")
                try:
                    proc = subprocess.run([DRIVER], input=b"", capture_output=True, env=env,
                                          preexec_fn=limited, timeout=120)
                except subprocess.TimeoutExpired:
                    self.fail("the driver hung")
                err = proc.stderr.decode()
                self.assertEqual(proc.returncode, 101, err)
                self.assertIn(reason + "Resource temporarily unavailable", err)


if __name__ == "__main__":
    DRIVER = sys.argv.pop(1)
    unittest.main(verbosity=2)

"""The fake provider for Python tests: starts provider.py as a subprocess and wraps its control
paths.

    with FakeProvider(mode="tls-or-plain", live=1000) as fake:
        fake.script("get_live_streams", [{"status": 503}, {"cut_after": 100}])
        ... point the client at fake.server (or fake.https_server) ...
        requests = fake.log()
"""
import http.client
import json
import os
import select
import subprocess
import sys
import time

PROVIDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "provider.py")


class FakeProvider:
    def __init__(self, mode="plain", user="usuario", password="clave-9f3k2", live=None, vod=None,
                 series=None, host="127.0.0.1", port=0, start_timeout=60):
        self.mode, self.user, self.password, self.host = mode, user, password, host
        argv = [sys.executable, PROVIDER, "--mode", mode, "--host", host, "--port", str(port),
                "--user", user, "--password", password, "--exit-with-stdin"]
        for name, value in (("--live", live), ("--vod", vod), ("--series", series)):
            if value is not None:
                argv += [name, str(value)]
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ready = self._ready_line(start_timeout)
        if ready is None:
            self.close()
            raise RuntimeError("the fake provider did not start")
        self.port, self.ca = ready["port"], ready["ca"]

    def _ready_line(self, timeout):
        deadline = time.monotonic() + timeout
        line = b""
        while time.monotonic() < deadline and not line.endswith(b"\n"):
            readable, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if readable:
                # The raw descriptor: a buffered read would hide bytes from select.
                got = os.read(self.process.stdout.fileno(), 4096)
                if not got:
                    return None
                line += got
        return json.loads(line) if line.endswith(b"\n") else None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            if stream:
                stream.close()

    @property
    def address(self):
        """host:port, as a user types a server without a scheme."""
        host = f"[{self.host}]" if ":" in self.host else self.host
        return f"{host}:{self.port}"

    @property
    def server(self):
        return "http://" + self.address

    @property
    def https_server(self):
        return "https://" + self.address

    def api_url(self, https=False):
        return (self.https_server if https else self.server) + "/player_api.php"

    def control(self, method, path, body=None):
        """One control call over plain HTTP; gives the decoded JSON answer."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=30)
        try:
            data = json.dumps(body).encode() if body is not None else None
            headers = {"Content-Type": "application/json"} if data is not None else {}
            connection.request(method, path, body=data, headers=headers)
            reply = connection.getresponse()
            answer = json.loads(reply.read() or b"null")
            if reply.status != 200:
                raise RuntimeError(f"fake provider control {path}: {answer}")
            return answer
        finally:
            connection.close()

    def script(self, action, outcomes, method="GET"):
        """Outcomes for the next requests of action ("account" without one)."""
        return self.control("POST", "/__fake/script",
                            {"action": action, "method": method, "outcomes": outcomes})

    def script_path(self, path, outcomes, method="GET"):
        """Outcomes for the next requests of another route (the M3U lists: "/m3u/list.m3u")."""
        return self.control("POST", "/__fake/script",
                            {"path": path, "method": method, "outcomes": outcomes})

    def url(self, target):
        """The plain-HTTP address of a path and query on the provider ("/m3u/list.m3u?entries=5")."""
        return self.server + target

    def answer(self, action, **outcome):
        """A standing outcome for every request of action; no members removes it."""
        return self.control("POST", "/__fake/answer", dict(outcome, action=action))

    def catalogue(self, **sizes):
        """live=, vod=, series=, framing="chunked"|"length", tiny=True|False."""
        return self.control("POST", "/__fake/catalogue", sizes)

    def credentials(self, user, password):
        self.user, self.password = user, password
        return self.control("POST", "/__fake/credentials", {"user": user, "password": password})

    def reset(self):
        return self.control("POST", "/__fake/reset", {})

    def log(self, since=0):
        return self.control("GET", f"/__fake/log?since={since}")

    def connections(self):
        return self.control("GET", "/__fake/connections")

    def scripts(self):
        return self.control("GET", "/__fake/scripts")

    def health(self):
        return self.control("GET", "/__fake/health")

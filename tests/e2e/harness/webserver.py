"""The web servers: the demo server, a start page that goes down and up, TLS trust."""

import http.server
import json
import os
import re
import select
import socket
import subprocess
import threading
import time

from .processes import redact, stop_process
from .application import REPO_DIR, WWW_DIR, require_binary


class DemoServer:
    """The demo server; a reader thread collects its REPORT lines."""

    def __init__(self, desktop, www=None, mounts=None, port=0, name="server", isolate=(), host=None, tls=None):
        """www: the site root (the demo's by default); mounts: {prefix: dir}, /e2e by default.

        isolate: prefixes whose pages are served cross-origin isolated.

        port: 0 for a free one; a stopped server's port to stand in for it again.

        host: the one address to listen on (127.0.0.1 and ::1 by default).
        tls: (certificate file, key file) to serve https with instead of http.
        """
        self.desktop = desktop
        self.reports = []
        self.held = {}  # page id -> {order: report} that came before an earlier one
        self.next_order = {}  # page id -> the order of the next report to pass on
        self.consumed = set()
        self.closed = False
        self.cond = threading.Condition()
        self.log_path = os.path.join(desktop.root, f"{name}.log")
        exe = require_binary("velmora-demo-server")
        log = open(self.log_path, "ab")
        www = www or os.path.join(REPO_DIR, "demo", "www")
        mounts = {"/e2e": WWW_DIR} if mounts is None else mounts
        argv = [exe, "--port", str(port), "--www", www]
        if host:
            argv += ["--host", host]
        if tls:
            argv += ["--tls-cert", tls[0], "--tls-key", tls[1]]
        for prefix, folder in mounts.items():
            argv += ["--mount", f"{prefix}={folder}"]
        for prefix in isolate:
            argv += ["--isolate", prefix]
        self.proc = subprocess.Popen(argv, env=desktop.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=log, start_new_session=True)
        log.close()
        ready, _, _ = select.select([self.proc.stdout], [], [], 20)
        first = self.proc.stdout.readline().decode().strip() if ready else ""
        m = re.fullmatch(r"PORT (\d+)", first)
        if not m:
            stop_process(self.proc)
            raise RuntimeError(f"demo server's first line was {first!r}, not 'PORT <n>': {self.log()}")
        self.port = int(m.group(1))
        self.scheme = "https" if tls else "http"
        self.host = host or "127.0.0.1"
        # A URL names no port when it is the scheme's own.
        default = self.port == (443 if tls else 80)
        self.base = f"{self.scheme}://{self.host}" + ("" if default else f":{self.port}")
        self.origin = self.base + "/e2e/"
        self.foreign = f"http://localhost:{self.port}"
        self.other_lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            with self.cond:
                if line.startswith("REPORT "):
                    try:
                        self._arrived(json.loads(line[len("REPORT "):]))
                    except ValueError:
                        self.other_lines.append(line)
                else:
                    self.other_lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.closed = True
            self.cond.notify_all()

    def _arrived(self, report):
        """Records a report; those numbered by `order` (0, 1, ... per page `id`) in that order.

        A page sends numbered reports without waiting for each other, so they can arrive out of turn;
        one is held back until every earlier one of its page is in.
        """
        page = report.get("id") if isinstance(report, dict) else None
        n = report.get("order") if page is not None else None
        if not isinstance(n, int) or isinstance(n, bool):
            self.reports.append(report)
            return
        held = self.held.setdefault(page, {})
        held[n] = report
        while self.next_order.get(page, 0) in held:
            self.reports.append(held.pop(self.next_order.get(page, 0)))
            self.next_order[page] = self.next_order.get(page, 0) + 1
        if not held:
            del self.held[page]

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()[-4000:]

    def mark(self):
        """Index of the next report; pass as `since` to ignore what came before."""
        with self.cond:
            return len(self.reports)

    @staticmethod
    def _matcher(pred, fields):
        def match(r):
            return (pred is None or pred(r)) and all(r.get(k) == v for k, v in fields.items())
        return match

    def matching(self, pred=None, since=0, **fields):
        """Every report so far (consumed or not) that matches."""
        match = self._matcher(pred, fields)
        with self.cond:
            return [r for r in self.reports[since:] if match(r)]

    def wait(self, pred=None, timeout=30, since=0, consume=True, **fields):
        """The first matching report not yet consumed, which it marks consumed.

        With consume=False: the first matching report, consumed or not, left as it is.
        """
        match = self._matcher(pred, fields)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(since, len(self.reports)):
                    if (not consume or i not in self.consumed) and match(self.reports[i]):
                        if consume:
                            self.consumed.add(i)
                        return self.reports[i]
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    why = "the server exited" if self.closed else f"no such report within {timeout}s"
                    recent = "\n".join(json.dumps(r) for r in self.reports[since:][-30:])
                    what = " ".join(filter(None, (str(fields) if fields else "", getattr(pred, "__doc__", None))))
                    held = "".join(f"\nheld back, waiting for report {self.next_order.get(page, 0)} of page {page}: "
                                   f"{json.dumps(list(reports.values()))}" for page, reports in self.held.items())
                    raise AssertionError(redact(f"waiting for report {what}: {why}; "
                                                f"reports since {since}:\n{recent}{held}"))
                self.cond.wait(left)

    def stop(self):
        stop_process(self.proc)


SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"  # what GnuTLS (and so glib-networking) trusts


class ThrowawayCA:
    """A throwaway certificate authority in `folder`, and one server certificate of it for `ip`.

    bundle: the system's trusted certificates followed by this CA, for private_trust().
    """

    def __init__(self, folder, ip):
        os.makedirs(folder, exist_ok=True)
        self.ca = os.path.join(folder, "ca.crt")
        self.cert = os.path.join(folder, "server.crt")
        self.key = os.path.join(folder, "server.key")
        self.bundle = os.path.join(folder, "bundle.crt")
        ca_key, csr, ext = (os.path.join(folder, n) for n in ("ca.key", "server.csr", "server.ext"))
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        self._openssl("req", "-x509", *ec, "-keyout", ca_key, "-out", self.ca, "-days", "2",
                      "-subj", "/CN=Velmora e2e test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        self._openssl("req", *ec, "-keyout", self.key, "-out", csr, "-subj", f"/CN={ip}")
        with open(ext, "w") as f:
            f.write(f"subjectAltName=IP:{ip}\nbasicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
        self._openssl("x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", ca_key, "-CAcreateserial",
                      "-out", self.cert, "-days", "2", "-extfile", ext)
        with open(self.bundle, "wb") as out:
            for part in (SYSTEM_BUNDLE, self.ca):
                with open(part, "rb") as f:
                    data = f.read()
                out.write(data if data.endswith(b"\n") else data + b"\n")

    @staticmethod
    def _openssl(*argv):
        done = subprocess.run(["openssl", *argv], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"openssl {' '.join(argv[:2])} failed: {done.stderr}")


def private_trust(bundle):
    """An argv prefix that runs a command in a mount namespace of its own, where `bundle` is the system's
    trusted certificates: every process of the command (WebKit's network process too) trusts what it holds,
    and nothing else on the machine sees it. The command keeps the prefix's pid (unshare and sh exec it).
    """
    script = f'mount --bind "$0" {SYSTEM_BUNDLE} && exec "$@"'
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, bundle]


def private_trust_problem(bundle):
    """Why private_trust(bundle) cannot work here, or None; it is tried with a comparison of the files."""
    try:
        done = subprocess.run(private_trust(bundle) + ["cmp", "-s", bundle, SYSTEM_BUNDLE],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
    except OSError as e:
        return f"cannot run unshare: {e}"
    if done.returncode != 0:
        return f"a private mount namespace with {bundle} over {SYSTEM_BUNDLE} failed (exit {done.returncode}): " \
               f"{done.stderr.strip() or 'the file seen there differs'}"
    return None


class Site:
    """The start page on a demo server of its own, which a test takes off the network and brings back.

    Its page reports to the shared server, which stays up. The page and its script each carry the
    marker of the last publish(), so a report tells which copy ran.
    """

    def __init__(self, desktop, reports_to, name):
        self.desktop = desktop
        self.name = name
        self.folder = os.path.join(desktop.root, name)
        os.makedirs(self.folder)
        self.report_url = reports_to.origin + "report"
        self.server = None
        self.port = 0

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}/e2e/"

    @property
    def start_url(self):
        return self.origin + "app"

    def publish(self, marker):
        with open(os.path.join(self.folder, "app.html"), "w") as f:
            f.write('<!doctype html><meta charset="utf-8"><title>offline start</title>\n'
                    '<script src="marker.js"></script>\n'
                    "<script>\n"
                    f"fetch({json.dumps(self.report_url)}, {{method: 'POST', body: JSON.stringify("
                    f"{{type: 'load', href: location.href, page: {json.dumps(marker)}, "
                    "script: window.scriptMarker ?? null})});\n"
                    "</script>\n")
        with open(os.path.join(self.folder, "marker.js"), "w") as f:
            f.write(f"window.scriptMarker = {json.dumps(marker)};\n")

    def up(self):
        # The same port as before, so the start URL is the one the app knows.
        self.server = DemoServer(self.desktop, www=self.folder, mounts={"/e2e": self.folder}, port=self.port,
                                 name=self.name)
        self.port = self.server.port

    def down(self):
        self.server.stop()
        self.server = None
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=5).close()
        except ConnectionRefusedError:
            return
        raise AssertionError(f"port {self.port} still accepts connections after the server stopped")

    def write(self, name, text):
        """A file of the site, beside the page."""
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(text)


def copy_of(report):
    return report["href"], report["page"], report["script"]


class RecordingServer:
    """A foreign site that records every request it gets, on an address and port of its own.

    "/once..." is a one-time link: answered once, then 410 Gone. "/frame..." is a page that is one link
    to "/frame?step=2" all over, for a click inside an iframe showing it. Anything else is a small page.
    """

    def __init__(self, host, port):
        self.requests = []
        self.lock = threading.Lock()
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with recorder.lock:
                    recorder.requests.append((self.command, self.path))
                    used = sum(1 for _, p in recorder.requests if p == self.path)
                if self.path.startswith("/once") and used > 1:
                    body, status = b"<!doctype html>link expired", 410
                elif self.path.startswith("/frame"):
                    body, status = (b'<!doctype html><style>html,body{margin:0;height:100%}a{display:block;'
                                    b'height:100%}</style><a href="/frame?step=2">next</a>'), 200
                else:
                    body, status = b"<!doctype html>foreign page", 200
                self.send_response(status)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_POST = do_GET

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer((host, port), Handler)
        self.base = f"http://{host}:{port}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def received(self, path_prefix=""):
        """[(method, path), ...] of every request so far whose path starts with `path_prefix`."""
        with self.lock:
            return [r for r in self.requests if r[1].startswith(path_prefix)]

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()

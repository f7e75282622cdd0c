"""A private X desktop, the demo server and app launches for the end-to-end tests."""

import glob
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

WINDOW_TITLE = "Velmora"
E2E_DIR = os.path.dirname(os.path.abspath(__file__))
WWW_DIR = os.path.join(E2E_DIR, "www")
REPO_DIR = os.path.dirname(os.path.dirname(E2E_DIR))


def build_dir():
    return os.environ.get("VELMORA_BUILD", os.path.join(REPO_DIR, "build"))


def _identity():
    """What the build says the application is: its id, version, channels and colours."""
    path = os.path.join(build_dir(), "identity.json")
    try:
        with open(path) as f:
            return json.load(f)
    except FileNotFoundError:
        raise RuntimeError(f"{path} is missing: configure the project first "
                           f"(or point VELMORA_BUILD at a build tree)") from None


IDENTITY = _identity()
APP_ID = IDENTITY["applicationId"]


def require_binary(name):
    path = os.path.join(build_dir(), name)
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise RuntimeError(
            f"{path} is missing or not executable: build the project first "
            f"(or point VELMORA_BUILD at a build tree)")
    return path


class Timeout(AssertionError):
    pass


_SECRETS = set()


def keep_secret(text):
    """Marks `text` as a secret: what the harness reports about failures shows it as <secret>."""
    _SECRETS.add(text)


def redact(text):
    for secret in _SECRETS:
        text = text.replace(secret, "<secret>")
    return text


def poll_until(check, timeout, what, interval=0.05):
    """Short polling loop for state that has no event to wait on (X properties)."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def wait_equal(get, expected, timeout, what):
    """Polls get() until it returns `expected`; the failure shows the last value seen."""
    seen = []

    def check():
        seen[:] = [get()]
        return seen[0] == expected
    try:
        poll_until(check, timeout, what)
    except Timeout:
        raise Timeout(f"{what}: expected {expected!r}, last seen {seen[0]!r} after {timeout}s") from None
    return seen[0]


def kill_group(proc, sig=signal.SIGKILL):
    try:
        os.killpg(proc.pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def stop_process(proc, timeout=10):
    """SIGTERM, then SIGKILL; every child was started in its own process group."""
    if proc.poll() is None:
        try:
            proc.send_signal(signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            kill_group(proc)
            proc.wait(5)
    # Helpers left behind (web processes, activated services) share the group.
    kill_group(proc)
    return proc.returncode


# Variables of the outer session that must not leak into the private desktop.
_SCRUB = ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_PID",
          "SESSION_MANAGER", "XAUTHORITY", "GSETTINGS_SCHEMA_DIR", "GIO_EXTRA_MODULES",
          "GTK_MODULES", "GTK_THEME", "GDK_SCALE", "GDK_DPI_SCALE", "GNOME_KEYRING_CONTROL",
          "SSH_AUTH_SOCK", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_DATA_DIRS",
          "XDG_CONFIG_DIRS")


def make_home(root):
    """A fresh HOME with its XDG tree; returns the variables that point at it."""
    os.makedirs(root, exist_ok=True)
    home = os.path.join(root, "home")
    env = {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
    }
    for path in env.values():
        os.makedirs(path, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    for folder in ("Documents", "Downloads"):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOCUMENTS_DIR="$HOME/Documents"\n'
                'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    return env


def read_line(fd, timeout):
    """One line from a pipe, whole: the writer may send its newline apart and fail if none reads it."""
    data, deadline = b"", time.monotonic() + timeout
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(fd, 64) if ready else b""
        if not chunk:
            break
        data += chunk
    return data.decode().strip()


def x_displays_in_use():
    """Display numbers with a lock file or a socket, abstract ones included, on this host."""
    used = set()
    try:
        with open("/proc/net/unix") as f:
            for line in f:
                m = re.search(r"/tmp/\.X11-unix/X(\d+)$", line.strip())
                if m:
                    used.add(int(m.group(1)))
    except OSError:
        pass
    for name in os.listdir("/tmp"):
        m = re.fullmatch(r"\.X(\d+)-lock", name)
        if m:
            used.add(int(m.group(1)))
    return used


class Desktop:
    """Xvfb + xfwm4 (compositing) + a private session bus, shared by all tests."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vm-e2e-")
        self.procs = []
        self.display = None
        self._homes = 0
        base = {k: v for k, v in os.environ.items() if k not in _SCRUB and not k.startswith("XDG_")}
        base.update({
            "LANG": "C.UTF-8",
            "GSETTINGS_BACKEND": "keyfile",
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
        })
        base.update(make_home(os.path.join(self.root, "session")))
        self.env = base

    def _spawn(self, argv, log, **kw):
        out = open(os.path.join(self.root, log), "wb")
        proc = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=kw.pop("stdout", out),
                                stderr=out, start_new_session=True, **kw)
        out.close()
        self.procs.append(proc)
        return proc

    def start(self):
        try:
            self._start_x()
            self._start_bus()
            self._start_wm()
        except BaseException:
            self.stop()
            raise
        return self

    def _start_x(self):
        # A number no server uses: with runs in other mount namespaces on this host, a
        # lock file can be missing while the display's abstract socket is taken.
        for _ in range(5):
            number = random.choice([n for n in range(100, 1000) if n not in x_displays_in_use()])
            rfd, wfd = os.pipe()
            proc = self._spawn(["Xvfb", f":{number}", "-displayfd", str(wfd), "-screen", "0", "1600x1000x24",
                                "-nolisten", "tcp", "-noreset"], "xvfb.log", pass_fds=(wfd,))
            os.close(wfd)
            try:
                reported = read_line(rfd, 20)
            finally:
                os.close(rfd)
            if reported == str(number):
                self.display = ":" + reported
                self.env["DISPLAY"] = self.display
                return
            stop_process(proc)  # taken in the meantime: another number
        raise RuntimeError(f"Xvfb did not report a display (exit {proc.poll()}): {self.log('xvfb.log')}")

    def _start_bus(self):
        conf = os.path.join(E2E_DIR, "session-bus.conf")
        proc = self._spawn(["dbus-daemon", f"--config-file={conf}", "--nofork", "--nopidfile", "--print-address=1"],
                           "dbus.log", stdout=subprocess.PIPE)
        ready, _, _ = select.select([proc.stdout], [], [], 20)
        address = proc.stdout.readline().decode().strip() if ready else ""
        if not address:
            raise RuntimeError(f"dbus-daemon gave no address: {self.log('dbus.log')}")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_wm(self):
        wm = self._spawn(["xfwm4", "--compositor=on", "--vblank=off", "--sm-client-disable"], "xfwm4.log")

        def wm_up():
            if wm.poll() is not None:
                raise RuntimeError(f"xfwm4 exited {wm.returncode}: {self.log('xfwm4.log')}")
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
            return "window id #" in out

        poll_until(wm_up, 20, "xfwm4 to set _NET_SUPPORTING_WM_CHECK")

    def log(self, name):
        try:
            with open(os.path.join(self.root, name), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def run(self, argv, env=None, check=True, timeout=20):
        return subprocess.run(argv, env=env or self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, check=check, timeout=timeout)

    def new_home(self, name):
        """Child environment with a fresh HOME/XDG tree, on the shared display and bus."""
        self._homes += 1
        # Kept short: WebKit puts unix sockets under XDG_RUNTIME_DIR, and their paths have a small limit.
        safe = re.sub(r"[^A-Za-z0-9_.-]+", "_", name)[:20]
        root = os.path.join(self.root, f"{self._homes:03d}-{safe}")
        env = dict(self.env)
        env.update(make_home(root))
        env["VELMORA_TEST_DIR"] = root
        return env

    def name_has_owner(self, name=APP_ID):
        out = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"]).stdout
        return out.strip().endswith("true")

    def stop(self):
        for proc in reversed(self.procs):
            stop_process(proc, timeout=5)
        if not os.environ.get("VELMORA_E2E_KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)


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


def xprop(wid, prop, env):
    out = subprocess.run(["xprop", "-id", str(wid), prop], env=env, capture_output=True, text=True,
                         timeout=10).stdout
    return out.strip()


def frame_extents(wid, env):
    """_GTK_FRAME_EXTENTS as (left, right, top, bottom); zeros when GTK draws no shadow."""
    out = xprop(wid, "_GTK_FRAME_EXTENTS", env)
    m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
    return tuple(int(x) for x in m.groups()) if m else (0, 0, 0, 0)


def window_info(wid, env):
    out = subprocess.run(["xwininfo", "-id", str(wid)], env=env, capture_output=True, text=True,
                         timeout=10).stdout
    info = {}
    for key, pattern in (("width", r"Width:\s*(\d+)"), ("height", r"Height:\s*(\d+)"),
                         ("state", r"Map State:\s*(\w+)")):
        m = re.search(pattern, out)
        info[key] = m.group(1) if m else None
    return info


def window_position(wid, env):
    out = subprocess.run(["xwininfo", "-id", str(wid)], env=env, capture_output=True, text=True,
                         timeout=10).stdout
    m = re.search(r"Absolute upper-left X:\s*(-?\d+).*Absolute upper-left Y:\s*(-?\d+)", out, re.S)
    return (int(m.group(1)), int(m.group(2))) if m else None


class App:
    """One `velmora` process started by a test."""

    def __init__(self, launcher, env, args, prefix=()):
        """prefix: argv that runs the app (see private_trust()); the app must end up with its pid."""
        self.launcher = launcher
        self.env = env
        self.args = list(args)
        self.server = launcher.server
        self.since = self.server.mark()
        test_dir = env.get("VELMORA_TEST_DIR", launcher.desktop.root)
        n = len(launcher.apps)
        self.log_path = os.path.join(test_dir, f"velmora-{n}.stderr")
        argv = list(prefix) + [require_binary("velmora")] + self.args
        log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                     start_new_session=True)
        log.close()
        self._wid = None

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()[-8000:]
        except OSError:
            return ""

    def alive(self):
        return self.proc.poll() is None

    def stop(self, timeout=10):
        return stop_process(self.proc, timeout)

    def wait_load(self, timeout=30):
        """The first page load after this launch."""
        return self.server.wait(type="load", since=self.since, timeout=timeout)

    def window(self, timeout=30):
        """The visible top-level titled "Velmora"."""
        if self._wid is None:
            def find():
                if not self.alive():
                    raise AssertionError(f"velmora exited {self.proc.returncode} before showing a window:\n"
                                         f"{self.log()}")
                return self.visible_windows()
            ids = poll_until(find, timeout, "a visible window titled Velmora")
            assert len(ids) == 1, f"more than one visible Velmora window: {ids}"
            self._wid = ids[0]
        return self._wid

    def visible_windows(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                             env=self.env, capture_output=True, text=True, timeout=10).stdout
        return [int(w) for w in out.split()]

    def map_state(self):
        return window_info(self.window(), self.env)["state"]

    def wait_map_state(self, state, timeout=15):
        def current():
            if not self.alive():
                raise AssertionError(f"velmora exited {self.proc.returncode} while awaiting map state {state}")
            return self.map_state()
        return wait_equal(current, state, timeout, f"map state of window {self.window():#x}")

    def xdo(self, *args):
        """Runs an X command on this window: xdotool windowsize WID w h, wmctrl -i -c WID, ..."""
        argv = [f"{self.window():#x}" if a == "WID" else str(a) for a in args]
        return self.launcher.desktop.run(argv, env=self.env)

    def content_geometry(self):
        """Size of the window's content: the X window less GTK's shadow."""
        wid = self.window()
        info = window_info(wid, self.env)
        left, right, top, bottom = frame_extents(wid, self.env)
        return int(info["width"]) - left - right, int(info["height"]) - top - bottom

    def net_wm_state(self):
        return xprop(self.window(), "_NET_WM_STATE", self.env)

    def position(self):
        """Root coordinates of the X window's top-left corner (shadow included)."""
        return window_position(self.window(), self.env)

    def content_origin(self):
        """Root coordinates of the content's top-left corner."""
        x, y = self.position()
        left, _, top, _ = frame_extents(self.window(), self.env)
        return x + left, y + top

    def at(self, x, y):
        """Root coordinates of a point given in content pixels."""
        ox, oy = self.content_origin()
        return ox + round(x), oy + round(y)

    def focus(self):
        """Makes the window the active one, so that keys go to it."""
        self.xdo("xdotool", "windowactivate", "--sync", "WID")

    def action(self, name):
        """Activates an application action over the session bus, as `gapplication action` does."""
        done = self.launcher.desktop.run(["gapplication", "action", APP_ID, name], env=self.env, check=False)
        assert done.returncode == 0, f"gapplication action {name} failed: {done.stderr}"

    def wm_state(self):
        """ICCCM WM_STATE: "Normal", "Iconic", "Withdrawn" or None."""
        m = re.search(r"window state:\s*(\w+)", xprop(self.window(), "WM_STATE", self.env))
        return m.group(1) if m else None


class Launcher:
    """Starts apps against the demo server and guarantees that none outlives its owner."""

    def __init__(self, desktop, server):
        self.desktop = desktop
        self.server = server
        self.apps = []

    def __call__(self, env, *args, origin=True, prefix=()):
        """origin: True for the server's, a URL, or False for no --origin at all.

        prefix: argv the app is run under, e.g. private_trust(bundle).
        """
        # The app is single-instance per bus: a leftover would swallow this launch.
        poll_until(lambda: not self.desktop.name_has_owner(), 10, f"{APP_ID} to leave the bus")
        if origin:
            args = (f"--origin={self.server.origin if origin is True else origin}",) + args
        app = App(self, env, args, prefix)
        self.apps.append(app)
        return app

    def run_second(self, env, *args, timeout=20):
        """A further `velmora` while one runs; returns its CompletedProcess-like result."""
        argv = [require_binary("velmora"), f"--origin={self.server.origin}"] + list(args)
        try:
            return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=timeout, start_new_session=True)
        except subprocess.TimeoutExpired as e:
            raise AssertionError(f"second velmora did not exit within {timeout}s: {e.stderr}") from None

    def stop_all(self):
        for app in self.apps:
            app.stop()


# ---- https on loopback ----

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


class XSettings:
    """xsettingsd serving `settings` ({"Gtk/TitlebarDoubleClick": "minimize"}) on the shared display."""

    def __init__(self, desktop, settings, name="xsettingsd"):
        self.desktop = desktop
        self.settings = dict(settings)
        conf = os.path.join(desktop.root, f"{name}.conf")
        with open(conf, "w") as f:
            for key, value in self.settings.items():
                f.write(f"{key} {json.dumps(value) if isinstance(value, str) else value}\n")
        # Only one client can own the selection at a time.
        poll_until(lambda: not self._owned(), 10, "the XSETTINGS selection to be free")
        self.log_name = f"{name}.log"
        self.proc = desktop._spawn(["xsettingsd", "-c", conf], self.log_name)
        poll_until(self._serving, 10, f"xsettingsd to serve {self.settings}")

    def _dump(self):
        return self.desktop.run(["dump_xsettings"], check=False)

    def _owned(self):
        return self._dump().returncode == 0

    def _serving(self):
        if self.proc.poll() is not None:
            raise RuntimeError(f"xsettingsd exited {self.proc.returncode}: {self.desktop.log(self.log_name)}")
        out = self._dump().stdout
        return all(key in out for key in self.settings)

    def stop(self):
        stop_process(self.proc)
        poll_until(lambda: not self._owned(), 10, "xsettingsd to give up the XSETTINGS selection")


class DefaultApps:
    """Fake default applications in a test HOME, recording what they are asked to open.

    "browser" handles http, https and mailto; "folders" handles directories; "phone" handles tel and
    sms; "remote" handles ssh and smb, which a page must never reach.
    """

    TYPES = {
        "browser": ("x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto"),
        "folders": ("inode/directory",),
        "phone": ("x-scheme-handler/tel", "x-scheme-handler/sms"),
        "remote": ("x-scheme-handler/ssh", "x-scheme-handler/smb"),
    }

    def __init__(self, env):
        root = env.get("VELMORA_TEST_DIR") or env["HOME"]
        self.record = os.path.join(root, "opened.log")
        script = os.path.join(root, "record-open")
        with open(script, "w") as f:
            f.write('#!/bin/sh\n'
                    'name="$1"; shift\n'
                    f'for a in "$@"; do printf "%s %s\\n" "$name" "$a" >> "{self.record}"; done\n')
        os.chmod(script, 0o755)
        apps = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        defaults = []
        for name, types in self.TYPES.items():
            desktop_id = f"velmora-e2e-{name}.desktop"
            with open(os.path.join(apps, desktop_id), "w") as f:
                f.write("[Desktop Entry]\nType=Application\n"
                        f"Name=E2E {name}\nExec={script} {name} %u\n"
                        f"MimeType={';'.join(types)};\nNoDisplay=true\n")
            defaults += [f"{t}={desktop_id}" for t in types]
        with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "\n".join(defaults) + "\n")

    def opened(self):
        """[(handler, argument), ...] in the order they were asked."""
        try:
            with open(self.record) as f:
                return [tuple(line.rstrip("\n").split(" ", 1)) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_opened(self, count=1, timeout=15):
        """The first `count` openings, once there are at least that many."""
        return poll_until(lambda: self.opened()[:count] if len(self.opened()) >= count else None, timeout,
                          f"{count} opening(s) recorded in {self.record}")


def grab(env, x, y, width, height):
    """Pixels of a screen area as rows of (r, g, b)."""
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                         env=env, capture_output=True, timeout=20).stdout
    if len(raw) != width * height * 3:
        raise AssertionError(f"screenshot of {width}x{height}+{x}+{y} gave {len(raw)} bytes")
    return [[tuple(raw[(j * width + i) * 3:(j * width + i) * 3 + 3]) for i in range(width)] for j in range(height)]


def differs(pixel, colour, tolerance=8):
    return max(abs(a - b) for a, b in zip(pixel, colour)) > tolerance


def runs(line, background):
    """(first, last) index of each stretch of `line` that differs from `background`."""
    found, start = [], None
    for i, pixel in enumerate(line + [background]):
        if differs(pixel, background) and start is None:
            start = i
        elif not differs(pixel, background) and start is not None:
            found.append((start, i - 1))
            start = None
    return found


class PageDriver:
    """Real pointer and keys on an app showing the tb/ pages, and what those pages report.

    Points are content pixels; the page sees them divided by its zoom.
    """

    PROBE = (800, 330)  # CSS px: a plain spot of the page, away from everything the shell handles

    def __init__(self, app, load):
        self.app = app
        self.server = app.server
        self.load = load
        self.zoom = 1.0

    @property
    def id(self):
        return self.load["id"]

    def run(self, *argv, check=True):
        return self.app.launcher.desktop.run([str(a) for a in argv], env=self.app.env, check=check)

    def mark(self):
        return self.server.mark()

    def move(self, x, y):
        self.run("xdotool", "mousemove", *self.app.at(x, y))

    def hover(self, x, y):
        """Moves the pointer to (x, y) and returns the page's mousemove report from there.

        The title bar script has posted its flag by then: it listens before the page does.
        """
        mark = self.mark()
        # A detour, so that the last move is a real motion even if the pointer was already there.
        self.move(x - 3, y)
        self.move(x, y)
        cx, cy = x / self.zoom, y / self.zoom

        def there(r):
            return r.get("type") == "mousemove" and abs(r["x"] - cx) <= 1 and abs(r["y"] - cy) <= 1
        there.__doc__ = f"mousemove at {cx:.1f},{cy:.1f} CSS px"
        return self.server.wait(there, type="mousemove", id=self.id, since=mark, timeout=10)

    def keys(self, *keys):
        self.run("xdotool", "key", *keys)

    def set_zoom(self, zoom):
        """Back to actual size, then Ctrl+plus until `zoom`; returns the page's view after it."""
        steps = round((zoom - 1.0) / 0.1)
        assert steps >= 0
        self.keys("ctrl+0", *["ctrl+plus"] * steps)
        view = self.key_probe()
        self.zoom = zoom
        return view

    def key_probe(self):
        """Presses a key the shell leaves alone; the page's keydown tells its view size at that point."""
        mark = self.mark()
        self.keys("F2")
        return self.server.wait(type="keydown", key="F2", id=self.id, since=mark, timeout=10)

    def drag(self, x, y, steps=20, step=(4, 2), hover=True):
        """Presses at (x, y) and moves until the window moves or `steps` run out, then releases.

        hover=False for spots the page cannot see (the window buttons). Returns the window's
        position before and after.
        """
        if hover:
            self.hover(x, y)
        else:
            self.move(x, y)
        before = self.app.position()
        self.run("xdotool", "mousedown", "1")
        try:
            for _ in range(steps):
                self.run("xdotool", "mousemove_relative", "--", *step)
                if self.app.position() != before:
                    break
        finally:
            self.run("xdotool", "mouseup", "1")
        return before, self.app.position()

    def settle(self, since):
        """Clicks the probe; returns this page's reports since `since` up to that click.

        The page sends its reports one after another, so nothing it saw earlier is still on the way.
        """
        self.hover(self.PROBE[0] * self.zoom, self.PROBE[1] * self.zoom)
        self.run("xdotool", "click", "1")
        probe = self.server.wait(type="mousedown", target="probe", id=self.id, since=since, timeout=10)
        self.server.wait(type="click", target="probe", id=self.id, since=since, timeout=10)
        return [r for r in self.server.matching(since=since, id=self.id) if r["seq"] < probe["seq"]]

    @staticmethod
    def presses(reports):
        """(type, target) of the button events among `reports`."""
        kinds = ("mousedown", "mouseup", "click", "dblclick")
        return [(r["type"], r["target"]) for r in reports if r["type"] in kinds]

    def lights(self, band=(0xC8, 0xD8, 0xE8)):
        """Boxes (left, top, width, height) of what is drawn over the page's band left of x 100.

        Waits for the page to have painted its band first (its colour right of the buttons).
        """
        ox, oy = self.app.content_origin()

        def painted():
            rows = grab(self.app.env, ox, oy, 100, 46)
            return None if differs(rows[23][95], band) else rows
        rows = poll_until(painted, 10, "the page's band to be painted")
        boxes = []
        for left, right in runs(rows[23], band):
            column = [row[(left + right) // 2] for row in rows]
            top, bottom = next((a, b) for a, b in runs(column, band) if a <= 23 <= b)
            boxes.append((left, top, right - left + 1, bottom - top + 1))
        return boxes

    def popups(self):
        """Visible override-redirect windows of the app: menus, popovers, tooltips."""
        out = self.run("xdotool", "search", "--onlyvisible", "--class", "^velmora$", check=False).stdout
        found = []
        for wid in out.split():
            info = self.run("xwininfo", "-id", wid, check=False).stdout
            if re.search(r"Override Redirect State:\s*yes", info):
                found.append(int(wid))
        return found


def start_on_pages(launch, env, server):
    """The app on the tb/ pages (title bar, auth card, fields), focused; returns its PageDriver."""
    app = launch(env, origin=server.origin + "tb/")
    load = app.wait_load()
    app.window()
    app.focus()
    return PageDriver(app, load)


MAXIMIZED = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")


def maximized_atoms(app):
    state = app.net_wm_state()
    return tuple(atom for atom in MAXIMIZED if atom in state)


def fire(app, how, what):
    """Runs a command: how="key" presses keys on the focused window, how="action" goes over the bus."""
    if how == "key":
        app.launcher.desktop.run(["xdotool", "key", *what.split()], env=app.env)
    else:
        app.action(what)


class FileManager:
    """A fake org.freedesktop.FileManager1 on the shared session bus, recording every call."""

    NAME = "org.freedesktop.FileManager1"

    def __init__(self, desktop):
        self.desktop = desktop
        self.calls = []
        self.closed = False
        self.cond = threading.Condition()
        # One owner at a time: a leftover would answer in this one's place.
        poll_until(lambda: not desktop.name_has_owner(self.NAME), 10, f"{self.NAME} to be free")
        self.log_name = "file-manager.log"
        script = os.path.join(E2E_DIR, "fake_file_manager.py")
        self.proc = desktop._spawn([sys.executable, script], self.log_name, stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.proc.stdout], [], [], 20)
        first = self.proc.stdout.readline().decode().strip() if ready else ""
        if first != "READY":
            stop_process(self.proc)
            raise RuntimeError(f"fake file manager said {first!r}, not READY: {desktop.log(self.log_name)}")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            with self.cond:
                if line.startswith("CALL "):
                    self.calls.append(json.loads(line[len("CALL "):]))
                self.cond.notify_all()
        with self.cond:
            self.closed = True
            self.cond.notify_all()

    def wait_calls(self, count=1, timeout=15):
        """The first `count` calls ({"method", "uris", "startup_id"}), once there are that many."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while len(self.calls) < count:
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    why = "the fake file manager exited" if self.closed else f"not within {timeout}s"
                    raise AssertionError(f"waiting for {count} file manager call(s): {why}; got {self.calls}")
                self.cond.wait(left)
            return list(self.calls[:count])

    def stop(self):
        stop_process(self.proc)
        poll_until(lambda: not self.desktop.name_has_owner(self.NAME), 10, f"{self.NAME} to be released")


def managed_windows(env):
    """Every top-level window the window manager manages, as ids."""
    out = subprocess.run(["wmctrl", "-l"], env=env, capture_output=True, text=True, timeout=10).stdout
    return sorted(int(line.split()[0], 16) for line in out.splitlines() if line.strip())


def transient_for(wid, env):
    """The window `wid` is transient for (WM_TRANSIENT_FOR), or None."""
    m = re.search(r"window id # (0x[0-9a-f]+)", xprop(wid, "WM_TRANSIENT_FOR", env))
    return int(m.group(1), 16) if m else None


def dialogs(app):
    """The app's managed windows other than its main window."""
    main = app.window()
    return [w for w in managed_windows(app.env) if w != main]


def wait_dialog(app):
    """The one dialog over the main window: transient for it, and modal."""
    [dialog] = poll_until(lambda: dialogs(app), 10, "a dialog over the window")
    assert transient_for(dialog, app.env) == app.window(), "the dialog is not transient for the window"
    poll_until(lambda: "_NET_WM_STATE_MODAL" in xprop(dialog, "_NET_WM_STATE", app.env), 5, "the dialog to be modal")
    return dialog


def keys_to(app, dialog, *keys):
    app.launcher.desktop.run(["xdotool", "windowactivate", "--sync", str(dialog)], env=app.env)
    app.launcher.desktop.run(["xdotool", "key", *keys], env=app.env)


def descendants(pid):
    """(pid, command name) of every process below `pid`, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name is in parentheses and may itself hold spaces or parentheses.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


SENTINEL = "https://localhost/sentinel"  # what the nav pages' sentinel button opens in a new window


class NavPage:
    """Real clicks on one of the nav/ pages, found by the centres its load report gives."""

    def __init__(self, app, load):
        self.app = app
        self.server = app.server
        self.load = load

    @property
    def id(self):
        return self.load["id"]

    def run(self, *argv, check=True):
        return self.app.launcher.desktop.run([str(a) for a in argv], env=self.app.env, check=check)

    def click(self, element):
        """Moves the pointer onto `element` and presses the left button there, as a user would."""
        x, y = self.load["centres"][element]
        self.run("xdotool", "mousemove", *self.app.at(x, y))
        self.run("xdotool", "click", "1")

    def clicked(self, element, since):
        """Clicks `element`; returns the page's click report, which shows the page saw it."""
        self.click(element)
        return self.server.wait(type="click", target=element, id=self.id, since=since, timeout=10)

    def wait(self, timeout=15, since=0, **fields):
        return self.server.wait(id=self.id, since=since, timeout=timeout, **fields)


def start_on_nav_page(launch, env, server, page="nav/"):
    """The app on a nav/ page (nav/app, nav/panels/app, ...), focused; returns its NavPage."""
    app = launch(env, origin=server.origin + page)
    # The page's frames report loads too.
    load = server.wait(type="load", inFrame=False, since=app.since, timeout=30)
    app.window()
    app.focus()
    return NavPage(app, load)


# ---- the start page off the network and back ----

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


def cached(env, urls):
    """Those of `urls` the engine's disk cache of this HOME holds (its records begin with their URL)."""
    found = set()
    for record in glob.glob(os.path.join(env["XDG_CACHE_HOME"], "velmora", "WebKitCache", "*", "Records", "*",
                                         "Resource", "*")):
        with open(record, "rb") as f:
            head = f.read(4096)
        found.update(url for url in urls if url.encode() in head)
    return found


def cache_holds(env, url, text):
    """Whether a record of the engine's disk cache of this HOME for `url` holds `text`."""
    for record in glob.glob(os.path.join(env["XDG_CACHE_HOME"], "velmora", "WebKitCache", "*", "Records", "*",
                                         "Resource", "*")):
        try:
            with open(record, "rb") as f:
                data = f.read()
        except OSError:  # replaced while read
            continue
        if url.encode() in data[:4096] and text.encode() in data:
            return True
    return False


def reload(app):
    app.focus()
    app.launcher.desktop.run(["xdotool", "key", "ctrl+shift+r"], env=app.env)


# The fallback page: dark heading over two grey lines, centred on the window's background.
BACKGROUND = tuple(bytes.fromhex(IDENTITY["background"].lstrip("#")))
INK = 200  # grey level below which a pixel is text


def text_lines(app):
    """(top, bottom, left, right, darkest grey) of each line of text on the content, below the window buttons
    and above the window's rounded bottom corners, where what is behind the window shows."""
    ox, oy = app.content_origin()
    width, height = app.content_geometry()
    skip, corners = 60, 16
    height -= corners
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height - skip}+{ox}+{oy + skip}",
                          "-colorspace", "gray", "-depth", "8", "gray:-"],
                         env=app.env, capture_output=True, timeout=20).stdout
    assert len(raw) == width * (height - skip), f"screenshot gave {len(raw)} bytes"
    ink = bytes(1 if v < INK else 0 for v in range(256))
    lines = []
    for y in range(skip, height):
        row = raw[(y - skip) * width:(y - skip + 1) * width]
        marks = row.translate(ink)
        if 1 not in marks:
            continue
        left, right, darkest = marks.index(1), marks.rindex(1), min(row)
        if lines and lines[-1][1] == y - 1:  # the line above goes on
            top, _, was_left, was_right, was_darkest = lines[-1]
            lines[-1] = (top, y, min(was_left, left), max(was_right, right), min(was_darkest, darkest))
        else:
            lines.append((y, y, left, right, darkest))
    return lines


def looks_like_fallback(app):
    """(whether the content shows the fallback page, the text lines seen)."""
    width, height = app.content_geometry()
    lines = text_lines(app)
    if len(lines) != 3:
        return False, lines
    (h_top, _, _, _, h_dark), *rest = lines
    centred = all(abs(left - (width - 1 - right)) <= 4 for _, _, left, right, _ in lines)
    # #18181b over #52525b
    heading = h_dark < 60 and all(60 <= dark < 130 for *_, dark in rest)
    middle = abs(h_top - (height - 1 - lines[-1][1])) <= 16
    ox, oy = app.content_origin()
    corner = grab(app.env, ox + width - 20, oy + height - 20, 1, 1)[0][0]
    plain = max(abs(a - b) for a, b in zip(corner, BACKGROUND)) <= 3
    return centred and heading and middle and plain, lines


def wait_fallback(app, timeout=20):
    """Waits for the content to show the fallback page; the failure tells the text lines last seen."""
    seen = []

    def fallback():
        ok, lines = looks_like_fallback(app)
        seen[:] = [lines]
        return ok
    try:
        poll_until(fallback, timeout, "the fallback page", interval=0.3)
    except AssertionError as e:
        raise AssertionError(f"{e}; text lines (top, bottom, left, right, darkest) last seen: {seen}") from None


# ---- processes ----

def web_processes(pid):
    """Pids of the web content processes below `pid` (the kernel keeps 15 characters of a name)."""
    return [child for child, name in descendants(pid) if name.startswith("WebKitWebProces")]


def memory(pid):
    """{"Rss": kB, "Pss": kB, ...} of a process, from /proc/PID/smaps_rollup."""
    found = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            m = re.match(r"(\w+):\s+(\d+) kB", line)
            if m:
                found[m.group(1)] = int(m.group(2))
    return found


# ---- what assistive technology reads ----

class A11y:
    """An accessibility bus on the shared session bus (at-spi-bus-launcher), and reading an app's accessible
    tree from it. Apps read by it must be started with `env(home)`: the desktop turns accessibility off."""

    LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

    def __init__(self, desktop):
        self.desktop = desktop
        if not os.access(self.LAUNCHER, os.X_OK):
            raise RuntimeError(f"{self.LAUNCHER} is missing: install at-spi2-core")
        self.proc = desktop._spawn([self.LAUNCHER, "--launch-immediately"], "a11y.log")
        poll_until(lambda: desktop.name_has_owner("org.a11y.Bus"), 10, "the accessibility bus")

    @staticmethod
    def env(home):
        env = dict(home)
        env.pop("NO_AT_BRIDGE", None)
        env["GTK_A11Y"] = "atspi"
        return env

    def tree(self, app):
        """The app's accessible tree: nodes {"role", "name", "states", "children"}."""
        out = self.desktop.run(["/usr/bin/python3", os.path.join(E2E_DIR, "a11y_tree.py"), str(app.proc.pid)],
                               env=app.env, timeout=60)
        return json.loads(out.stdout)

    def press(self, app, role, name=None):
        """Does what the first node with `role` (and `name`) does when pressed (its first action, or its first
        descendant's), as a screen reader would."""
        self.desktop.run(["/usr/bin/python3", os.path.join(E2E_DIR, "a11y_tree.py"), str(app.proc.pid),
                          "--press", role] + ([name] if name else []), env=app.env, timeout=60)

    def find(self, app, role=None, name=None, within=None):
        """Every node of the app (or of `within`) with this role and name (None: any)."""
        found = []

        def walk(n):
            if (role is None or n["role"] == role) and (name is None or n["name"] == name):
                found.append(n)
            for c in n["children"]:
                walk(c)
        for top in ([within] if within else self.tree(app)):
            walk(top)
        return found

    def wait(self, app, what, timeout=10, **match):
        return poll_until(lambda: self.find(app, **match), timeout, what)

    def stop(self):
        stop_process(self.proc)


def names(nodes):
    return sorted(n["name"] for n in nodes)

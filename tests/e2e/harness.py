"""A private X desktop, the demo server and app launches for the end-to-end tests."""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time

APP_ID = "app.velmora.Velmora"
WINDOW_TITLE = "Velmora"
E2E_DIR = os.path.dirname(os.path.abspath(__file__))
WWW_DIR = os.path.join(E2E_DIR, "www")
REPO_DIR = os.path.dirname(os.path.dirname(E2E_DIR))


def build_dir():
    return os.environ.get("VELMORA_BUILD", os.path.join(REPO_DIR, "build"))


def require_binary(name):
    path = os.path.join(build_dir(), name)
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise RuntimeError(
            f"{path} is missing or not executable: build the project first "
            f"(or point VELMORA_BUILD at a build tree)")
    return path


class Timeout(AssertionError):
    pass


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
        rfd, wfd = os.pipe()
        proc = self._spawn(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1600x1000x24",
                            "-nolisten", "tcp", "-noreset"], "xvfb.log", pass_fds=(wfd,))
        os.close(wfd)
        try:
            ready, _, _ = select.select([rfd], [], [], 20)
            number = os.read(rfd, 64).decode().strip() if ready else ""
        finally:
            os.close(rfd)
        if not number.isdigit():
            raise RuntimeError(f"Xvfb did not report a display (exit {proc.poll()}): {self.log('xvfb.log')}")
        self.display = ":" + number
        self.env["DISPLAY"] = self.display

    def _start_bus(self):
        proc = self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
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

    def __init__(self, desktop):
        self.desktop = desktop
        self.reports = []
        self.consumed = set()
        self.closed = False
        self.cond = threading.Condition()
        self.log_path = os.path.join(desktop.root, "server.log")
        exe = require_binary("velmora-demo-server")
        log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(
            [exe, "--port", "0", "--www", os.path.join(REPO_DIR, "demo", "www"), "--mount", f"/e2e={WWW_DIR}"],
            env=desktop.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log,
            start_new_session=True)
        log.close()
        ready, _, _ = select.select([self.proc.stdout], [], [], 20)
        first = self.proc.stdout.readline().decode().strip() if ready else ""
        m = re.fullmatch(r"PORT (\d+)", first)
        if not m:
            stop_process(self.proc)
            raise RuntimeError(f"demo server's first line was {first!r}, not 'PORT <n>': {self.log()}")
        self.port = int(m.group(1))
        self.origin = f"http://127.0.0.1:{self.port}/e2e/"
        self.foreign = f"http://localhost:{self.port}"
        self.other_lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            with self.cond:
                if line.startswith("REPORT "):
                    try:
                        self.reports.append(json.loads(line[len("REPORT "):]))
                    except ValueError:
                        self.other_lines.append(line)
                else:
                    self.other_lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.closed = True
            self.cond.notify_all()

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
                    raise AssertionError(f"waiting for report {what}: {why}; "
                                         f"reports since {since}:\n{recent}")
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


class App:
    """One `velmora` process started by a test."""

    def __init__(self, launcher, env, args):
        self.launcher = launcher
        self.env = env
        self.args = list(args)
        self.server = launcher.server
        self.since = self.server.mark()
        test_dir = env.get("VELMORA_TEST_DIR", launcher.desktop.root)
        n = len(launcher.apps)
        self.log_path = os.path.join(test_dir, f"velmora-{n}.stderr")
        argv = [require_binary("velmora")] + self.args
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


class Launcher:
    """Starts apps against the demo server and guarantees that none outlives its owner."""

    def __init__(self, desktop, server):
        self.desktop = desktop
        self.server = server
        self.apps = []

    def __call__(self, env, *args, origin=True):
        """origin: True for the server's, a URL, or False for no --origin at all."""
        # The app is single-instance per bus: a leftover would swallow this launch.
        poll_until(lambda: not self.desktop.name_has_owner(), 10, f"{APP_ID} to leave the bus")
        if origin:
            args = (f"--origin={self.server.origin if origin is True else origin}",) + args
        app = App(self, env, args)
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

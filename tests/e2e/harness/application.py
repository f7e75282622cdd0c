"""The application under test: the build tree, what the build says it is, launches of it."""

import json
import os
import re
import subprocess

from .processes import poll_until, stop_process, wait_equal, wait_still
from .windows import window_info, xprop


WINDOW_TITLE = "Velmora"


E2E_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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


def set_origin_setting(desktop, env, value, schemas=None):
    """Sets the `origin` key in the keyfile settings of `env`'s HOME; schemas: the folder of the compiled
    schema that `gsettings` reads, the build tree's by default."""
    schemas = schemas or os.path.join(build_dir(), "schemas")
    tool_env = dict(env, GSETTINGS_SCHEMA_DIR=schemas, GSETTINGS_BACKEND="keyfile")
    done = desktop.run(["gsettings", "set", APP_ID, "origin", value], env=tool_env, check=False)
    assert done.returncode == 0, f"gsettings set failed (schemas in {schemas}): {done.stderr}"


PROTOCOL_LINE = re.compile(r"\[ *\d+\.\d+\] ")
TOPLEVEL_REQUEST = re.compile(r"-> xdg_toplevel@\d+\.((?:un)?set_(?:maximized|minimized|fullscreen))\(")

POPUP_EVENT = re.compile(r"\] +(-> )?xdg_(?:surface|popup)@(\d+)\.(get_popup|destroy|configure)\(([^)]*)\)")


class App:
    """One `velmora` process started by a test."""

    def __init__(self, launcher, env, args, prefix=(), binary=None):
        """prefix: argv that runs the app (see private_trust()); the app must end up with its pid.

        binary: another velmora than the build tree's, such as an installed one."""
        self.launcher = launcher
        self.env = env
        self.args = list(args)
        self.server = launcher.server
        self.since = self.server.mark()
        test_dir = env.get("VELMORA_TEST_DIR", launcher.desktop.root)
        n = len(launcher.apps)
        self.log_path = os.path.join(test_dir, f"velmora-{n}.stderr")
        argv = list(prefix) + [binary or require_binary("velmora")] + self.args
        log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                     start_new_session=True)
        log.close()
        self._wid = None

    def _stderr(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def log(self):
        """The end of what the app wrote to stderr, without the Wayland protocol log."""
        return "".join(line for line in self._stderr().splitlines(True) if not PROTOCOL_LINE.match(line))[-8000:]

    def toplevel_requests(self):
        """What the app asked of the compositor about its windows' state, in order: "set_maximized",
        "unset_maximized", "set_minimized", "set_fullscreen", ... (Wayland, from WAYLAND_DEBUG)."""
        return TOPLEVEL_REQUEST.findall(self._stderr())

    def alive(self):
        return self.proc.poll() is None

    def stop(self, timeout=10):
        return stop_process(self.proc, timeout)

    def wait_load(self, timeout=30):
        """The first page load after this launch."""
        return self.server.wait(type="load", since=self.since, timeout=timeout)

    @property
    def desktop(self):
        return self.launcher.desktop

    def window(self, timeout=30):
        """The visible top-level titled "Velmora" (X11 keeps its id while hidden; a Wayland compositor
        gives the window a new one each time it is shown)."""
        if self._wid is None or (self.desktop.kind != "x11" and not self.desktop.windows.shown(self._wid)):
            def find():
                if not self.alive():
                    raise AssertionError(f"velmora exited {self.proc.returncode} before showing a window:\n"
                                         f"{self.log()}")
                return self.visible_windows()
            ids = poll_until(find, timeout, "a visible window titled Velmora")
            assert len(ids) == 1, f"more than one visible Velmora window: {ids}"
            if self._wid is None and self.desktop.kind != "x11":
                # The compositor places a new window after it maps.
                wait_still(lambda: self.desktop.windows.content(ids[0]), timeout,
                           "the new window to stay where the compositor put it")
            self._wid = ids[0]
        return self._wid

    def shown_window(self):
        """The main window's id if it is on screen, else None, without waiting."""
        if self._wid is not None and self.desktop.windows.shown(self._wid):
            return self._wid
        return None if self.desktop.kind == "x11" or not self.visible_windows() else self.window()

    def visible_windows(self):
        return self.desktop.windows.visible(WINDOW_TITLE)

    def shown(self):
        """Whether the main window is on screen."""
        if self.desktop.kind == "x11":
            return self.desktop.windows.shown(self.window())
        return bool(self.visible_windows())

    def wait_shown(self, shown=True, timeout=15):
        def current():
            if not self.alive():
                raise AssertionError(f"velmora exited {self.proc.returncode} while awaiting the window "
                                     f"{'shown' if shown else 'hidden'}")
            return self.shown()
        result = wait_equal(current, shown, timeout, "whether the window is shown")
        if shown:
            # A window shown again is placed by the compositor after it maps (sway centres it anew).
            wait_still(self.content, timeout, "the shown window to stay where it is")
        return result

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

    def content(self):
        """(x, y, width, height) of the window's content (shadow excluded), in the desktop's pixels."""
        return self.desktop.windows.content(self.window())

    def content_geometry(self):
        """Size of the window's content, GTK's shadow excluded."""
        return self.content()[2:]

    def net_wm_state(self):
        return xprop(self.window(), "_NET_WM_STATE", self.env)

    def position(self):
        """Where the window is: its content's top-left corner on the desktop."""
        return self.content_origin()

    def content_origin(self):
        """Desktop coordinates of the content's top-left corner."""
        return self.content()[:2]

    def at(self, x, y):
        """Desktop coordinates of a point given in content pixels."""
        ox, oy = self.content_origin()
        return ox + round(x), oy + round(y)

    def focus(self):
        """Makes the window the active one, so that keys go to it."""
        self.desktop.windows.activate(self.window())

    def close(self):
        """Asks the window to close, as the desktop's close command does."""
        self.desktop.windows.close(self.window())

    def resize_content(self, width, height):
        self.desktop.windows.resize_content(self.window(), width, height)

    def action(self, name):
        """Activates an application action over the session bus, as `gapplication action` does."""
        done = self.launcher.desktop.run(["gapplication", "action", APP_ID, name], env=self.env, check=False)
        assert done.returncode == 0, f"gapplication action {name} failed: {done.stderr}"

    def buffer_scales(self):
        """The scales the app has drawn its surfaces at, on Wayland (1 unless it said otherwise)."""
        return {1} | {int(v) for v in re.findall(r"-> wl_surface@\d+\.set_buffer_scale\((\d+)\)", self._stderr())}

    def popups(self):
        """The app's open popups (menus, popovers, tooltips) on Wayland, from its protocol log: for each,
        (its object id, where the compositor placed it on its parent's window geometry: x, y, width,
        height), once the compositor has placed it."""
        placed = {}
        for m in POPUP_EVENT.finditer(self._stderr()):
            request, obj, what, args = m.groups()
            if request and what == "get_popup":
                placed[re.match(r"new id xdg_popup@(\d+)", args).group(1)] = None
            elif request and what == "destroy":
                placed.pop(obj, None)
            elif not request and what == "configure" and obj in placed:
                placed[obj] = tuple(int(a) for a in args.split(", "))
        return [(int(obj), rect) for obj, rect in placed.items() if rect]

    def maximized(self):
        """Whether the window is maximized; where the compositor keeps windows as they are (sway's floating
        windows), whether the app last asked it to be."""
        if self.desktop.kind == "x11":
            return self.desktop.windows.maximized(self.window())
        asked = [r for r in self.toplevel_requests() if r.endswith("_maximized")]
        return bool(asked) and asked[-1] == "set_maximized"

    def wait_maximized(self, maximized=True, timeout=10):
        wait_equal(self.maximized, maximized, timeout, "whether the window is maximized")

    def minimized(self, since=0):
        """Whether the window is minimized; where the compositor has no such state (sway), whether the app
        asked for it after its first `since` toplevel requests."""
        if self.desktop.kind == "x11":
            return self.wm_state() == "Iconic"
        return "set_minimized" in self.toplevel_requests()[since:]

    def wait_minimized(self, since=0, timeout=10):
        poll_until(lambda: self.minimized(since), timeout, "the window to be minimized")

    def unminimize(self):
        """Brings a minimized window back (sway never took it away)."""
        if self.desktop.kind == "x11":
            self.xdo("wmctrl", "-i", "-a", "WID")
            self.wait_map_state("IsViewable")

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

    def __call__(self, env, *args, origin=True, prefix=(), binary=None):
        """origin: True for the server's, a URL, or False for no --origin at all.

        prefix: argv the app is run under, e.g. private_trust(bundle).
        binary: the velmora to run, the build tree's by default.
        """
        # The app is single-instance per bus: a leftover would swallow this launch.
        poll_until(lambda: not self.desktop.name_has_owner(), 10, f"{APP_ID} to leave the bus")
        if origin:
            args = (f"--origin={self.server.origin if origin is True else origin}",) + args
        app = App(self, env, args, prefix, binary)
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

"""Window queries: over X (properties, geometry, window manager state) and over sway's IPC; dialogs,
commands."""

import json
import re
import subprocess

from .processes import poll_until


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
                         ("state", r"Map State:\s*(\w+)"), ("override", r"Override Redirect State:\s*(\w+)")):
        m = re.search(pattern, out)
        info[key] = m.group(1) if m else None
    return info


def window_position(wid, env):
    out = subprocess.run(["xwininfo", "-id", str(wid)], env=env, capture_output=True, text=True,
                         timeout=10).stdout
    m = re.search(r"Absolute upper-left X:\s*(-?\d+).*Absolute upper-left Y:\s*(-?\d+)", out, re.S)
    return (int(m.group(1)), int(m.group(2))) if m else None


MAXIMIZED = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")


def maximized_atoms(app):
    state = app.net_wm_state()
    return tuple(atom for atom in MAXIMIZED if atom in state)


def fire(app, how, what):
    """Runs a command: how="key" presses keys on the focused window, how="action" goes over the bus."""
    if how == "key":
        app.desktop.input.keys(*what.split())
    else:
        app.action(what)


def managed_windows(env):
    """Every top-level window the window manager manages, as ids."""
    out = subprocess.run(["wmctrl", "-l"], env=env, capture_output=True, text=True, timeout=10).stdout
    return sorted(int(line.split()[0], 16) for line in out.splitlines() if line.strip())


def transient_for(wid, env):
    """The window `wid` is transient for (WM_TRANSIENT_FOR), or None."""
    m = re.search(r"window id # (0x[0-9a-f]+)", xprop(wid, "WM_TRANSIENT_FOR", env))
    return int(m.group(1), 16) if m else None


def dialogs(app):
    """The app's top-level windows other than its main window."""
    if app.desktop.kind == "x11":
        main = app.window()
        return [w for w in managed_windows(app.env) if w != main]
    main = app.shown_window()  # a hidden main window leaves the compositor's tree
    return [w for w in app.desktop.windows.of_process(app.proc.pid) if w != main]


def wait_dialog(app):
    """The one dialog over the main window: on X11 also transient for it, and modal (what a Wayland
    compositor tells of a window says neither)."""
    [dialog] = poll_until(lambda: dialogs(app), 10, "a dialog over the window")
    if app.desktop.kind == "x11":
        assert transient_for(dialog, app.env) == app.window(), "the dialog is not transient for the window"
        poll_until(lambda: "_NET_WM_STATE_MODAL" in xprop(dialog, "_NET_WM_STATE", app.env), 5,
                   "the dialog to be modal")
    return dialog


def keys_to(app, dialog, *keys):
    app.desktop.windows.activate(dialog)
    app.desktop.input.keys(*keys)


class XWindows:
    """The desktop's windows as X and the window manager show them; ids are X window ids."""

    def __init__(self, desktop):
        self.desktop = desktop

    def _run(self, *argv, check=True):
        return self.desktop.run([str(a) for a in argv], check=check)

    def visible(self, title):
        """The windows titled `title` on screen. Not the popups (a tooltip, a menu: override-redirect
        windows, which GTK names after the application too): a window that maps under the pointer
        shows a button's tooltip by itself."""
        out = self._run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$", check=False).stdout
        return [int(w) for w in out.split() if window_info(w, self.desktop.env)["override"] == "no"]

    def of_process(self, pid):
        """Every managed top-level of process `pid`."""
        found = []
        for wid in managed_windows(self.desktop.env):
            m = re.search(r"=\s*(\d+)", xprop(wid, "_NET_WM_PID", self.desktop.env))
            if m and int(m.group(1)) == pid:
                found.append(wid)
        return found

    def shown(self, wid):
        return window_info(wid, self.desktop.env)["state"] == "IsViewable"

    def title(self, wid):
        return xprop(wid, "_NET_WM_NAME", self.desktop.env).partition("=")[2].strip().strip('"')

    def content(self, wid):
        """(x, y, width, height) of what GTK draws inside its shadow, in root pixels."""
        env = self.desktop.env
        info = window_info(wid, env)
        x, y = window_position(wid, env)
        left, right, top, bottom = frame_extents(wid, env)
        return x + left, y + top, int(info["width"]) - left - right, int(info["height"]) - top - bottom

    def resize_content(self, wid, width, height):
        left, right, top, bottom = frame_extents(wid, self.desktop.env)
        self._run("xdotool", "windowsize", wid, width + left + right, height + top + bottom)

    def close(self, wid):
        self._run("wmctrl", "-i", "-c", hex(wid))

    def activate(self, wid):
        self._run("xdotool", "windowactivate", "--sync", wid)

    def active(self):
        out = self._run("xdotool", "getactivewindow", check=False).stdout.strip()
        return int(out) if out.isdigit() else None

    def maximized(self, wid):
        state = xprop(wid, "_NET_WM_STATE", self.desktop.env)
        return all(atom in state for atom in MAXIMIZED)

    def minimized(self, wid):
        return "window state: Iconic" in xprop(wid, "WM_STATE", self.desktop.env)


class SwayWindows:
    """The desktop's windows as sway shows them (its IPC tree); ids are sway's container ids.

    A hidden window is unmapped: it leaves the tree until it is shown again, under a new id."""

    def __init__(self, desktop):
        self.desktop = desktop

    def msg(self, *args, check=True):
        out = self.desktop.run(["swaymsg", *args], check=check).stdout
        return json.loads(out) if out.strip()[:1] in ("{", "[") else out

    def views(self):
        found = []

        def walk(node):
            if node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.msg("-t", "get_tree", "-r"))
        return found

    def _view(self, wid):
        return next((v for v in self.views() if v["id"] == wid), None)

    def visible(self, title):
        return [v["id"] for v in self.views() if v.get("name") == title and v.get("visible")]

    def of_process(self, pid):
        return [v["id"] for v in self.views() if v["pid"] == pid]

    def shown(self, wid):
        view = self._view(wid)
        return bool(view and view.get("visible"))

    def title(self, wid):
        return (self._view(wid) or {}).get("name")

    def content(self, wid):
        view = self._view(wid)
        assert view, f"no window {wid} in the compositor's tree"
        r, w = view["rect"], view["window_rect"]
        return r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]

    def command(self, wid, command):
        [answer] = self.msg(f"[con_id={wid}] {command}")
        assert answer.get("success"), f"swaymsg {command}: {answer}"

    def resize_content(self, wid, width, height):
        self.command(wid, f"resize set {width} {height}")

    def close(self, wid):
        self.command(wid, "kill")  # the toplevel's close request, as a title bar's close button sends

    def active(self):
        return next((v["id"] for v in self.views() if v.get("focused")), None)

    def activate(self, wid):
        self.command(wid, "focus")
        poll_until(lambda: (self._view(wid) or {}).get("focused"), 5, f"window {wid} to have the focus")

    def maximized(self, wid):
        raise NotImplementedError("sway has no maximized state for floating windows")

    def minimized(self, wid):
        raise NotImplementedError("sway has no minimized state")

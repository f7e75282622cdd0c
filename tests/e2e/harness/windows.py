"""Window queries over X: properties, geometry, dialogs, window manager state, commands."""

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
                         ("state", r"Map State:\s*(\w+)")):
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
        app.launcher.desktop.run(["xdotool", "key", *what.split()], env=app.env)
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

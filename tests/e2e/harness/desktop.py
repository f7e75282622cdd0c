"""The private desktops: an X server with a window manager, or a headless Wayland compositor; each with
its session bus and a fresh HOME; the desktop's settings (XSETTINGS on X11, GSettings on Wayland)."""

import glob
import json
import os
import pwd
import random
import re
import select
import shutil
import subprocess
import tempfile

from .processes import poll_until, read_line, stop_process
from .application import APP_ID, E2E_DIR
from .input import WaylandInput, XInput
from .windows import SwayWindows, XWindows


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
    """Xvfb + xfwm4 (compositing) + a private session bus, shared by all tests.

    What tests use of any desktop: `windows` (XWindows or SwayWindows), `input` (XInput or
    WaylandInput), `env`, `run`, `new_home`, and `kind` ("x11" or "wayland")."""

    kind = "x11"
    SIZE = (1600, 1000)
    can_maximize = True  # the window manager maximizes and minimizes windows

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vm-e2e-")
        self.procs = []
        self.display = None
        self.windows = self.input = None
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
        proc = subprocess.Popen(argv, env=kw.pop("env", self.env), stdin=subprocess.DEVNULL, stdout=kw.pop("stdout", out),
                                stderr=out, start_new_session=True, **kw)
        out.close()
        self.procs.append(proc)
        return proc

    def start(self):
        try:
            self._start_display()
        except BaseException:
            self.stop()
            raise
        return self

    def _start_display(self):
        self._start_x()
        self._start_bus()
        self._start_wm()
        self.windows = XWindows(self)
        self.input = XInput(self)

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
        if self.input:
            self.input.stop()
        for proc in reversed(self.procs):
            stop_process(proc, timeout=5)
        if not os.environ.get("VELMORA_E2E_KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)


COMPOSITOR_USER = "velmora-compositor"  # sway will not run as root; scripts/deps.sh --test creates the user


class WaylandDesktop(Desktop):
    """Headless sway (wlroots, software rendering) + a private session bus, shared by all tests.

    sway because it is the one compositor packaged here whose headless back end takes virtual input
    (wlroots' virtual pointer and keyboard) and tells window geometry (its IPC tree); windows float,
    so they keep the size they ask for and a move the client starts follows the pointer."""

    kind = "wayland"

    def __init__(self, scale=1):
        super().__init__()
        self.scale = scale
        for key in ("GDK_BACKEND", "DISPLAY"):
            self.env.pop(key, None)
        self.env["GDK_BACKEND"] = "wayland"
        self.sway_dir = None

    def _start_display(self):
        self._start_sway()
        self._start_bus()
        self.windows = SwayWindows(self)
        self.input = WaylandInput(self, *self.SIZE)

    def _start_sway(self):
        as_root = os.geteuid() == 0
        if as_root:
            try:
                user = pwd.getpwnam(COMPOSITOR_USER)
            except KeyError:
                raise RuntimeError(f"no user {COMPOSITOR_USER} to run sway as (it refuses root): "
                                   f"run scripts/deps.sh --test") from None
        # Its own folder, outside the desktop's (which only root may enter): the compositor's sockets.
        self.sway_dir = run = tempfile.mkdtemp(prefix="vm-wl-")
        width, height = self.SIZE
        with open(os.path.join(run, "sway.conf"), "w") as f:
            f.write(f"output HEADLESS-1 mode {width * self.scale}x{height * self.scale} position 0 0 "
                    f"scale {self.scale} bg #336699 solid_color\n"
                    "xwayland disable\n"
                    "focus_follows_mouse no\n"
                    "default_border none\n"
                    "default_floating_border none\n"
                    "floating_maximum_size -1 x -1\n"
                    "for_window [app_id=\".*\"] floating enable\n")
        if as_root:
            os.chown(run, user.pw_uid, user.pw_gid)
        env = {"PATH": "/usr/bin:/bin", "HOME": run, "XDG_RUNTIME_DIR": run, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman", "WLR_HEADLESS_OUTPUTS": "1"}
        runuser = shutil.which("runuser", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin") or "runuser"
        argv = ([runuser, "-u", COMPOSITOR_USER, "--"] if as_root else []) + ["sway", "-c", f"{run}/sway.conf"]
        sway = self._spawn(argv, "sway.log", env=env)

        def up():
            if sway.poll() is not None:
                raise RuntimeError(f"sway exited {sway.returncode}: {self.log('sway.log')}")
            ipc = glob.glob(os.path.join(run, "sway-ipc.*.sock"))
            # sway passes over wayland-0 and takes the first free name after it.
            display = [p for p in glob.glob(os.path.join(run, "wayland-*")) if not p.endswith(".lock")]
            return ipc and display and (ipc[0], display[0])
        ipc, self.socket = poll_until(up, 20, "sway's sockets")
        self.env.update({"WAYLAND_DISPLAY": os.path.basename(self.socket), "SWAYSOCK": ipc})
        self._link_socket(self.env)
        poll_until(lambda: "HEADLESS-1" in self.run(["swaymsg", "-t", "get_outputs"], check=False).stdout, 20,
                   "sway's output")

    def _link_socket(self, env):
        # Each home has an XDG_RUNTIME_DIR of its own, and the engine's sandbox lets its web processes
        # reach only $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY: a hard link of the compositor's socket there.
        os.link(self.socket, os.path.join(env["XDG_RUNTIME_DIR"], env["WAYLAND_DISPLAY"]))

    def new_home(self, name):
        env = super().new_home(name)
        self._link_socket(env)
        # What the app asks of the compositor, on its stderr: sway takes no maximize or minimize
        # request of a floating window, so the request is what there is to see.
        env["WAYLAND_DEBUG"] = "client"
        return env

    # sway keeps floating windows at the size and place they have.
    can_maximize = False

    def stop(self):
        super().stop()
        if self.sway_dir:
            shutil.rmtree(self.sway_dir, ignore_errors=True)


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


# Where GTK on Wayland reads what XSETTINGS tells it on X11, when no settings portal answers.
GSETTINGS_OF = {"Gtk/TitlebarDoubleClick": ("org.gnome.desktop.wm.preferences", "action-double-click-titlebar")}


def desktop_settings(desktop, home, settings):
    """Sets the desktop's `settings` ({"Gtk/TitlebarDoubleClick": "minimize"}) for apps started later with
    `home`: xsettingsd on X11 (returned, to stop), GSettings of that home on Wayland (None)."""
    if desktop.kind == "x11":
        return XSettings(desktop, settings)
    for name, value in settings.items():
        schema, key = GSETTINGS_OF[name]
        desktop.run(["gsettings", "set", schema, key, value], env=home)
    return None

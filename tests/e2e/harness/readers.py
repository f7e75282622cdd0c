"""Readers of what the user meets and what it costs: the screen, the accessible tree, the web cache,
memory."""

import glob
import json
import os
import re
import subprocess
import threading
import time

from .processes import descendants, poll_until, stop_process
from .application import E2E_DIR, IDENTITY


def ppm_pixels(data):
    """The pixels of a binary PPM: after "P6", width, height and maxval, each ended by one whitespace byte."""
    m = re.match(rb"P6\s+\d+\s+\d+\s+255\s", data)
    return data[m.end():] if m else b""


def capture(env, x, y, width, height, scale=1):
    """RGB bytes of a screen area, rows one after another: ImageMagick on X11, grim on Wayland.

    Coordinates are the desktop's; `scale` device pixels a desktop pixel (a Wayland output's scale)."""
    if env.get("DISPLAY"):
        argv = ["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"]
    else:
        argv = ["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-"]
    raw = subprocess.run(argv, env=env, capture_output=True, timeout=20).stdout
    if not env.get("DISPLAY"):
        raw = ppm_pixels(raw)
    w, h = width * scale, height * scale
    if len(raw) != w * h * 3:
        raise AssertionError(f"screenshot of {width}x{height}+{x}+{y} at scale {scale} gave {len(raw)} bytes")
    return raw


def grab(env, x, y, width, height, scale=1):
    """Pixels of a screen area as rows of (r, g, b), `scale` rows and columns a desktop pixel."""
    raw = capture(env, x, y, width, height, scale)
    w, h = width * scale, height * scale
    return [[tuple(raw[(j * w + i) * 3:(j * w + i) * 3 + 3]) for i in range(w)] for j in range(h)]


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


def contrast(a, b):
    """WCAG 2.1 contrast ratio of two (r, g, b) pixels, from their relative luminance: 1 to 21."""
    def luminance(pixel):
        def linear(v):
            c = v / 255
            return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
        r, g, b = (linear(v) for v in pixel)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    low, high = sorted((luminance(a), luminance(b)))
    return (high + 0.05) / (low + 0.05)


def window_button(app, left):
    """(disc, glyph) of the window button whose left edge is at `left` (16 px, its top 15 px down): the disc's
    pixel left of the glyph, and the glyph's that stands out most from it, inside the glyph's 7 x 7 square."""
    ox, oy = app.content_origin()
    scale = getattr(app.desktop, "scale", 1)
    rows = grab(app.env, ox + left, oy + 15, 16, 16, scale)
    disc = rows[8 * scale][2 * scale]
    glyph = max((p for row in rows[4 * scale:12 * scale] for p in row[4 * scale:12 * scale]),
                key=lambda p: contrast(p, disc))
    return disc, glyph


def _cache_records(env, size=-1):
    """The first `size` bytes (all by default) of each record of the engine's disk cache of this HOME (a
    record begins with its URL)."""
    for record in glob.glob(os.path.join(env["XDG_CACHE_HOME"], "velmora", "WebKitCache", "*", "Records", "*",
                                         "Resource", "*")):
        try:
            with open(record, "rb") as f:
                yield f.read(size)
        except OSError:  # replaced or dropped by the engine while read
            continue


def cached(env, urls):
    """Those of `urls` the engine's disk cache of this HOME holds."""
    found = set()
    for head in _cache_records(env, 4096):
        found.update(url for url in urls if url.encode() in head)
    return found


def cache_holds(env, url, text):
    """Whether a record of the engine's disk cache of this HOME for `url` holds `text`."""
    return any(url.encode() in data[:4096] and text.encode() in data for data in _cache_records(env))


# The fallback page: dark heading over two grey lines, centred on the window's background.
BACKGROUND = tuple(bytes.fromhex(IDENTITY["background"].lstrip("#")))


INK = 200  # grey level below which a pixel is text


def text_lines(app, negate=False):
    """(top, bottom, left, right, darkest grey) of each line of text on the content, below the window buttons
    and above the window's rounded bottom corners, where what is behind the window shows.

    negate=True: light text on a dark background, read as its negative."""
    ox, oy = app.content_origin()
    width, height = app.content_geometry()
    skip, corners = 60, 16
    height -= corners
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height - skip}+{ox}+{oy + skip}",
                          "-colorspace", "gray", *(["-negate"] if negate else []), "-depth", "8", "gray:-"],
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


# The fallback page in the desktop's dark scheme: light heading over two lighter greys.
DARK_BACKGROUND = (0x1E, 0x1F, 0x23)


def looks_like_fallback(app, dark=False):
    """(whether the content shows the fallback page, in the light or the dark scheme, the text lines seen)."""
    width, height = app.content_geometry()
    lines = text_lines(app, negate=dark)
    if len(lines) != 3:
        return False, lines
    (h_top, _, _, _, h_dark), *rest = lines
    centred = all(abs(left - (width - 1 - right)) <= 4 for _, _, left, right, _ in lines)
    # #18181b over #52525b; in the negative, #f4f4f5 over #a1a1aa
    heading = h_dark < 60 and all(60 <= dark < 130 for *_, dark in rest)
    middle = abs(h_top - (height - 1 - lines[-1][1])) <= 16
    ox, oy = app.content_origin()
    corner = grab(app.env, ox + width - 20, oy + height - 20, 1, 1)[0][0]
    plain = max(abs(a - b) for a, b in zip(corner, DARK_BACKGROUND if dark else BACKGROUND)) <= 3
    return centred and heading and middle and plain, lines


def wait_fallback(app, timeout=20, dark=False):
    """Waits for the content to show the fallback page (in the dark scheme: `dark`); the failure tells the text
    lines last seen."""
    seen = []

    def fallback():
        ok, lines = looks_like_fallback(app, dark)
        seen[:] = [lines]
        return ok
    try:
        poll_until(fallback, timeout, "the fallback page", interval=0.3)
    except AssertionError as e:
        raise AssertionError(f"{e}; text lines (top, bottom, left, right, darkest) last seen: {seen}") from None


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


def peak_memory(pid):
    """The most resident memory a process has had so far, in kB (VmHWM of /proc/PID/status)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            m = re.match(r"VmHWM:\s+(\d+) kB", line)
            if m:
                return int(m.group(1))
    raise AssertionError(f"no VmHWM in /proc/{pid}/status")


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

    def listen(self, app):
        """A screen reader's ear, turned on now: see A11yListener."""
        return A11yListener(self.desktop, app.env)

    def stop(self):
        stop_process(self.proc)


class A11yListener:
    """The focus and caret events of the AT-SPI bus, as a screen reader registers for them (a11y_listen.py), each
    {"type", "detail", "role", "name", "pid"}, kept in the order heard."""

    def __init__(self, desktop, env):
        self.events = []
        self._heard = threading.Condition()
        with open(os.path.join(desktop.root, "a11y-listen.log"), "ab") as log:
            self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(E2E_DIR, "a11y_listen.py")], env=env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log,
                                         start_new_session=True, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.wait(lambda e: e["type"] == "ready", 30, "the listener to register")

    def _read(self):
        for line in self.proc.stdout:
            with self._heard:
                self.events.append(json.loads(line))
                self._heard.notify_all()
        with self._heard:
            self.events.append({"type": "ended"})
            self._heard.notify_all()

    def mark(self):
        with self._heard:
            return len(self.events)

    def wait(self, match, timeout, what, since=0):
        """The first event from `since` on that `match` takes."""
        deadline = time.monotonic() + timeout
        with self._heard:
            while True:
                for e in self.events[since:]:
                    if match(e):
                        return e
                    if e["type"] == "ended":
                        raise AssertionError(f"the listener ended while waiting for {what}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"timed out after {timeout}s waiting for {what}; heard {self.events[since:]}")
                self._heard.wait(left)

    def stop(self):
        stop_process(self.proc)


def names(nodes):
    return sorted(n["name"] for n in nodes)

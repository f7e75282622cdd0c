#!/usr/bin/env python3
"""Typing latency: from a key press sent through the display server to the glyph read back from the screen.

Programs, one at a time on the same desktop and session bus as the end-to-end tests (Xvfb with
xfwm4 compositing, or with --desktop wayland the headless sway), each launched afresh in a fresh
HOME and profile for every kind of field and round, interleaved in a rotating order:
  velmora        build/velmora --origin=...
  floor          build/velmora-floor drawing as Velmora draws on this machine (bench/common.py)
  floor-default  build/velmora-floor with the platform's defaults (GL on llvmpipe without a GPU)
  floor-csd      (only when named) as floor, drawing its own decorations as Velmora's window does
  chromium       Debian's Chromium in --app mode (bench/common.py), on Wayland with
                 --ozone-platform=wayland
Each shows bench/www/typing/app.html with the focus in one of
  field     an empty <input>
  textarea  a <textarea> holding a 10,000-word note, typed into on its empty first line
  editable  a contenteditable <div> holding the same note, typed into on its empty first paragraph
with no caret drawn and no spell checking, so that the only pixels that change are the typed glyphs.

Keys go through the XTEST extension (as xdotool sends them). The screen is read back with
GetImage of the root window, which under the compositor is what the display shows: first the whole
screen, to find where a calibration key's glyph lands (then erased again), then only a strip around
that line, every millisecond. Measured:
  single    one letter every 125 ms (8 a second): key press to the first change of the strip;
            the next key waits until the glyph is seen
  burst     a..z sent at once: first key press to the strip's last change, once it has been
            still for 0.4 s
The CPU time of every process of the program's tree (clock ticks from /proc/PID/stat) is read
before and after the bursts, to show where their time goes: the UI process or the web process.
After each line (26 keys) the bench erases it with Shift+Home, BackSpace; the page then reports how
long the line had grown, so a key that never reached the page is counted, not timed.
Times are taken at the end of the read-back that saw the change, so each is late by at most one
read-back plus the 1 ms pause between them; both are measured and printed as the method's floor.

On Wayland the keys go through the end-to-end tests' virtual keyboard (build/velmora-wayland-input,
unpaced) and the screen is read back by build/velmora-screencopy, a client of the compositor's
screencopy protocol that keeps one connection and one buffer for the strip and asks each time for
the next frame with damage: every frame the compositor presents is seen without polling, and a time
is when that frame's pixels were in the client's buffer. How long after the compositor presented the
frame that was, and how long a key takes through the input client, are printed as the method's floor.
The apps run without the end-to-end tests' WAYLAND_DEBUG logging.

usage: bench/typing.py [rounds] [program ...] [--kinds K,...] [--singles N] [--bursts N] [--pause MS]
                       [--desktop x11|wayland]
"""
import sys

# This script's name is also the standard library's typing module's: that one must win an import.
sys.path.append(sys.path.pop(0))

import argparse  # noqa: E402
import os  # noqa: E402
import queue  # noqa: E402
import shutil  # noqa: E402
import statistics  # noqa: E402
import subprocess  # noqa: E402
import threading  # noqa: E402
import time  # noqa: E402

from Xlib import X, XK, display  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

from common import BENCH_WWW, chromium_command, floor_command, harness, rotated, start, stop, tree  # noqa: E402
from idle import TICK_MS, after_name  # noqa: E402

PROGRAMS = ("velmora", "floor", "floor-default", "chromium")
KINDS = ("field", "textarea", "editable")
LETTERS = "abcdefghijklmnopqrstuvwxyz"
PERIOD = 0.125  # 8 keys a second
PAUSE = 0.001  # between read-backs, so the X server is free to draw
QUIET = 0.4  # a burst is over once the strip stays still this long


class Screen:
    """One connection to the X server: keys through XTEST and the screen read back."""

    def __init__(self, name, pause=PAUSE):
        self.pause = pause
        self.d = display.Display(name)
        if not self.d.has_extension("XTEST"):
            raise RuntimeError("the X server has no XTEST")
        screen = self.d.screen()
        self.root = screen.root
        self.size = (screen.width_in_pixels, screen.height_in_pixels)
        self.codes = {}

    def close(self):
        self.d.close()

    def grab(self, rect):
        x, y, w, h = rect
        return self.root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data

    def full(self):
        return (0, 0, *self.size)

    def code(self, name):
        if name not in self.codes:
            code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
            if not code:
                raise RuntimeError(f"no key for {name}")
            self.codes[name] = code
        return self.codes[name]

    def chord(self, *names):
        """Presses the keys in order and lets go of them in reverse; sent, not waited on."""
        for n in names:
            xtest.fake_input(self.d, X.KeyPress, self.code(n))
        for n in reversed(names):
            xtest.fake_input(self.d, X.KeyRelease, self.code(n))

    def send(self, *chords):
        """Sends the chords; returns once the server has them all, the time from just before the first left."""
        t0 = time.monotonic()
        for c in chords:
            self.chord(*c)
        self.d.sync()
        return t0

    def pointer_away(self):
        xtest.fake_input(self.d, X.MotionNotify, x=self.size[0] - 1, y=self.size[1] - 1)
        self.d.sync()

    def pixels(self, rect, image):
        """The pixels of an image `grab` or `settled` returned."""
        return image

    def change(self, rect, before, since, limit, pause=None):
        """(time, image) of the first read-back of rect unlike `before`; (None, image) after limit."""
        while True:
            image = self.grab(rect)
            now = time.monotonic()
            if image != before:
                return now, image
            if now - since > limit:
                return None, image
            time.sleep(pause or self.pause)

    def still(self, rect, image, since, quiet, limit, pause=None):
        """(time of the last change, image) once rect has not changed for `quiet` seconds."""
        last = None
        while True:
            now = time.monotonic()
            if now - (last or since) > quiet or now - since > limit:
                return last, image
            time.sleep(pause or self.pause)
            current = self.grab(rect)
            if current != image:
                image, last = current, time.monotonic()

    def settled(self, rect, quiet=0.15, limit=5):
        """The image of rect once it has been still for `quiet` seconds."""
        return self.still(rect, self.grab(rect), time.monotonic(), quiet, limit)[1]


class WaylandScreen:
    """Keys through the desktop's virtual keyboard, the screen through one velmora-screencopy.

    Its images are hashes of the region's pixels, as the screencopy client reports each frame that
    differs from the one before; `pixels` fetches the pixels of the last one."""

    MODIFIERS = {"Shift_L": "shift", "Control_L": "ctrl", "Alt_L": "alt"}

    def __init__(self, desktop, pause=PAUSE):
        self.pause = pause  # unused: frames come as the compositor presents them
        self.desktop = desktop
        self.input = desktop.input
        self.input.pace(0)
        self.log = open(os.path.join(desktop.root, "screencopy.log"), "wb")
        self.proc = subprocess.Popen([harness.require_binary("velmora-screencopy")], env=desktop.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, text=True,
                                     bufsize=1, start_new_session=True)
        ready = self.proc.stdout.readline().split()
        if not ready or ready[0] != "ready":
            raise RuntimeError(f"velmora-screencopy did not start: {ready} {desktop.log('screencopy.log')}")
        self.size = (int(ready[1]), int(ready[2]))
        self.frames, self.replies = queue.Queue(), queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.rect = self.current = None
        self.delays = []  # s from the compositor presenting a changed frame to its pixels in the client's buffer
        self.saves = 0

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if parts and parts[0] == "frame":
                self.frames.put((int(parts[1]) / 1e9, int(parts[2]) / 1e9, int(parts[3])))
            elif parts:
                self.replies.put(line.strip())
        self.replies.put("error: velmora-screencopy exited")

    def _command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def _next(self, timeout):
        """(time, hash) of the next changed frame, or None after `timeout` seconds."""
        try:
            received, presented, digest = self.frames.get(timeout=max(0.0, timeout))
        except queue.Empty:
            return None
        self.current = digest
        self.delays.append(received - presented)
        return received, digest

    def _drain(self):
        while self._next(0) is not None:
            pass

    def _watch(self, rect):
        if rect == self.rect:
            return
        self._command("watch " + " ".join(str(v) for v in rect))
        self._drain()
        self.rect = rect
        if self._next(10) is None:
            raise RuntimeError(f"no frame of {rect} from the compositor: {self.desktop.log('screencopy.log')}")

    def close(self):
        harness.close_input(self.proc)
        self.log.close()

    def grab(self, rect):
        self._watch(rect)
        self._drain()
        return self.current

    def full(self):
        return (0, 0, *self.size)

    def send(self, *chords):
        """Sends the chords: runs of single characters in one unpaced line; returns once the compositor
        has them all, the time from just before the first left."""
        lines = []
        for c in chords:
            if len(c) == 1 and len(c[0]) == 1:
                if lines and lines[-1][0] == "type":
                    lines[-1][1] += c[0]
                else:
                    lines.append(["type", c[0]])
            else:
                lines.append(["key", "+".join(self.MODIFIERS.get(n, n) for n in c)])
        t0 = time.monotonic()
        for kind, text in lines:
            if kind == "type":
                self.input.type(text)
            else:
                self.input.keys(text)
        return t0

    def pointer_away(self):
        self.input.to(self.size[0] - 1, self.size[1] - 1)

    def change(self, rect, before, since, limit, pause=None):
        """(time, image) of the first frame of rect unlike `before` since `since`; (None, image) after limit."""
        self._watch(rect)
        while True:
            frame = self._next(since + limit - time.monotonic())
            if frame is None:
                return None, self.current
            seen, digest = frame
            if digest != before:
                if seen >= since:
                    return seen, digest
                before = digest  # drawn before the key left: not its glyph

    def still(self, rect, image, since, quiet, limit, pause=None):
        """(time of the last change, image) once rect has not changed for `quiet` seconds."""
        self._watch(rect)
        last = None
        while True:
            deadline = min((last or since) + quiet, since + limit)
            frame = self._next(deadline - time.monotonic())
            if frame is None:
                return last, image
            if frame[1] != image:
                last, image = frame

    def settled(self, rect, quiet=0.15, limit=5):
        """The image of rect once it has been still for `quiet` seconds."""
        current = self.grab(rect)
        return self.still(rect, current, time.monotonic(), quiet, limit)[1]

    def pixels(self, rect, image):
        """The pixels of the last frame of rect, which must be `image`."""
        self._watch(rect)
        self._drain()
        if self.current != image:
            raise RuntimeError("the screen changed before its pixels were read")
        self.saves += 1
        path = os.path.join(self.desktop.root, f"frame{self.saves}.raw")
        self._command(f"save {path}")
        reply = self.replies.get(timeout=20)
        if not reply.startswith("saved "):
            raise RuntimeError(f"velmora-screencopy: {reply}")
        with open(path, "rb") as f:
            data = f.read()
        os.unlink(path)
        return data


class Field:
    """The focused field of one launch: its strip on screen and the page's reports about it."""

    def __init__(self, screen, server, tag, since):
        self.screen, self.server, self.tag, self.since = screen, server, tag, since
        self.rect = None

    def erase(self):
        """Erases the typed line; (how long it had grown, the strip once still again)."""
        self.screen.send(("Shift_L", "Home"), ("BackSpace",))
        report = self.server.wait(type="line", run=self.tag, since=self.since, timeout=20)
        return report["longest"], self.screen.settled(self.rect or self.screen.full())


def first_run(values, gap):
    """The first run of sorted values with no step over `gap`."""
    end = 0
    while end + 1 < len(values) and values[end + 1] - values[end] <= gap:
        end += 1
    return values[0], values[end]


def changed_box(a, b, size):
    """(x0, y0, x1, y1) around the topmost, leftmost cluster of pixels that differ between two
    whole-screen images. With compositing on llvmpipe the engine redraws some tiles beside the
    glyph a shade apart, which are left out."""
    w, h = size
    stride = len(a) // h
    bpp = stride // w
    rows = [y for y in range(h) if a[y * stride:(y + 1) * stride] != b[y * stride:(y + 1) * stride]]
    if not rows:
        return None
    y0, y1 = first_run(rows, 2)
    cols = [x for x in range(w) if any(a[y * stride + x * bpp:y * stride + (x + 1) * bpp] !=
                                       b[y * stride + x * bpp:y * stride + (x + 1) * bpp] for y in range(y0, y1 + 1))]
    x0, x1 = first_run(cols, 8)
    return x0, y0, x1 + 1, y1 + 1


def calibrate(field):
    """Finds the strip the typed line takes from where a calibration key's glyph lands."""
    screen = field.screen
    full = screen.full()
    empty = screen.settled(full, quiet=0.5, limit=15)
    before = screen.pixels(full, empty)
    t0 = screen.send(("x",))
    seen, _ = screen.change(full, empty, t0, 10, pause=0.005)
    if seen is None:
        raise RuntimeError("no glyph appeared for the calibration key (no focus?)")
    typed = screen.settled(full, quiet=0.3)
    x0, y0, x1, y1 = changed_box(before, screen.pixels(full, typed), screen.size)
    if x1 - x0 > 40 or y1 - y0 > 40:
        raise RuntimeError(f"more than one glyph changed on the calibration key: {(x0, y0, x1, y1)}")
    # a..z at 16 px take about 230 px; the line's ascenders and descenders fit in 16 px either way.
    x = max(0, x0 - 8)
    y = max(0, y0 - 16)
    field.rect = x, y, min(420, screen.size[0] - x), min(y1 - y0 + 32, screen.size[1] - y)
    return field.erase()[1]


def singles(field, empty, count):
    """ms from each key to its glyph; keys whose glyph was not seen in 2 s or never reached the
    page; keys sent later than 8 a second because the glyph before was late."""
    screen, rect = field.screen, field.rect
    times, missed, late = [], 0, 0
    due = None  # the first key of a line goes at once
    line = 0
    for _ in range(count):
        if line == len(LETTERS):
            longest, empty = field.erase()
            missed += line - longest
            line = 0
            due = None
        if due is not None:
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            else:
                late += 1
        before = screen.grab(rect)
        t0 = screen.send((LETTERS[line],))
        line += 1
        seen, _ = screen.change(rect, before, t0, 2)
        if seen is None:
            missed += 1
        else:
            times.append((seen - t0) * 1000)
        due = t0 + PERIOD
    longest, empty = field.erase()
    missed += line - longest
    return times, missed, late, empty


def bursts(field, empty, count):
    """ms from the first key of a..z to the last glyph; bursts of which a key never reached the page."""
    screen = field.screen
    times, incomplete = [], 0
    for _ in range(count):
        t0 = screen.send(*[(c,) for c in LETTERS])
        first, image = screen.change(field.rect, empty, t0, 10)
        last = None
        if first is not None:
            last, _ = screen.still(field.rect, image, first, QUIET, 10)
            last = last or first
        longest, empty = field.erase()
        if last is None or longest != len(LETTERS):
            incomplete += 1
        else:
            times.append((last - t0) * 1000)
    return times, incomplete


def cpu_ticks(pids):
    """Clock ticks used so far by the processes: all of them, and the engine's web processes."""
    total = web = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                name, fields = after_name(f.read())
        except OSError:  # gone meanwhile
            continue
        ticks = int(fields[11]) + int(fields[12])
        total += ticks
        if name.startswith("WebKitWebProces"):
            web += ticks
    return total, web


def command(name, url, origin, profile, desktop_kind):
    if name == "velmora":
        return [harness.require_binary("velmora"), f"--origin={origin}"], {}
    if name == "chromium":
        extra = ["--ozone-platform=wayland"] if desktop_kind == "wayland" else []
        return chromium_command(url, profile) + extra, {}
    return floor_command(name, url, profile)


def available(name):
    if name == "chromium":
        return shutil.which("chromium") is not None
    binary = "velmora" if name == "velmora" else "velmora-floor"
    return os.access(os.path.join(harness.build_dir(), binary), os.X_OK)


def measure(desktop, server, screen, name, kind, run, options):
    tag = f"{kind}.{name}.{run}"
    env = desktop.new_home(f"{name[:3]}{kind[:3]}{run}")
    env.pop("WAYLAND_DEBUG", None)  # the end-to-end tests' protocol log would be timed too
    profile = os.path.join(env["HOME"], "profile")
    os.makedirs(profile, exist_ok=True)
    base = f"http://127.0.0.1:{server.port}/bench/typing/"
    argv, extra = command(name, f"{base}app?run={tag}", f"{base}?run={tag}", profile, desktop.kind)
    if name == "velmora":
        harness.poll_until(lambda: not desktop.name_has_owner(), 10, "the previous velmora to leave the bus")
    mark = server.mark()
    proc = start(argv, dict(env, **extra))
    try:
        server.wait(type="ready", run=tag, since=mark, timeout=60)
        screen.pointer_away()
        field = Field(screen, server, tag, mark)
        empty = calibrate(field)
        *single, empty = singles(field, empty, options.singles)
        pids = tree(proc.pid)
        before = cpu_ticks(pids)
        burst = bursts(field, empty, options.bursts)
        used = [b - a for a, b in zip(before, cpu_ticks(pids))]
        return field.rect, single, burst, used
    except RuntimeError as e:
        raise RuntimeError(f"{name}, {kind}: {e}") from e
    finally:
        stop(proc)


def readback_floor(screen, rect, count=300):
    """Median ms of one read-back of rect, and of one read-back plus the pause between them.
    On Wayland: median and p95 ms from the compositor presenting a changed frame to its pixels in
    the screencopy client's buffer, and median ms of one key through the input client."""
    if isinstance(screen, WaylandScreen):
        delays = [d * 1000 for d in screen.delays]
        keys = []
        for _ in range(count // 3):
            t0 = time.monotonic()
            screen.input.keys("Shift_L")
            keys.append((time.monotonic() - t0) * 1000)
        return statistics.median(delays), p95(delays), statistics.median(keys)
    alone, paced = [], []
    for _ in range(count):
        t0 = time.monotonic()
        screen.grab(rect)
        t1 = time.monotonic()
        time.sleep(screen.pause)
        alone.append((t1 - t0) * 1000)
        paced.append((time.monotonic() - t0) * 1000)
    return statistics.median(alone), statistics.median(paced)


def p95(values):
    return statistics.quantiles(values, n=20, method="inclusive")[18] if len(values) > 1 else values[0]


def fmt(values, pick):
    return f"{pick(values):7.1f}" if values else "      -"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("rounds", nargs="?", type=int, default=2)
    parser.add_argument("programs", nargs="*", default=list(PROGRAMS))
    parser.add_argument("--kinds", default=",".join(KINDS), help="which fields, comma-separated")
    parser.add_argument("--singles", type=int, default=26, help="single keys per launch")
    parser.add_argument("--bursts", type=int, default=3, help="bursts per launch")
    parser.add_argument("--pause", type=float, default=PAUSE * 1000,
                        help="ms between read-backs (to see what reading the screen costs the programs; X11)")
    parser.add_argument("--desktop", choices=("x11", "wayland"), default="x11",
                        help="Xvfb with xfwm4, or the headless sway of the end-to-end tests")
    options = parser.parse_args()
    kinds = [k for k in options.kinds.split(",") if k in KINDS]
    programs = [p for p in options.programs if available(p)]
    missing = [p for p in options.programs if p not in programs]
    load_before = os.getloadavg()
    started = time.monotonic()
    wayland = options.desktop == "wayland"
    desktop = harness.WaylandDesktop() if wayland else harness.Desktop()
    desktop.start()
    server = harness.DemoServer(desktop, mounts={"/bench": BENCH_WWW})
    screen = WaylandScreen(desktop) if wayland else Screen(desktop.display, options.pause / 1000)
    single = {(p, k): [] for p in programs for k in kinds}
    burst = {(p, k): [] for p in programs for k in kinds}
    trouble = {(p, k): [0, 0, 0] for p in programs for k in kinds}  # missed, late, incomplete
    cpu = {(p, k): [0, 0] for p in programs for k in kinds}  # ticks during the bursts: tree, web processes
    rect = None
    try:
        for run in range(options.rounds):
            for i, kind in enumerate(rotated(kinds, run)):
                for name in rotated(programs, run + i):
                    rect, (times, missed, late), (btimes, incomplete), used = measure(desktop, server, screen, name,
                                                                                       kind, run, options)
                    cpu[name, kind] = [a + b for a, b in zip(cpu[name, kind], used)]
                    single[name, kind] += times
                    burst[name, kind] += btimes
                    t = trouble[name, kind]
                    t[0] += missed
                    t[1] += late
                    t[2] += incomplete
        floor = readback_floor(screen, rect)
    finally:
        screen.close()
        server.stop()
        desktop.stop()

    load = " ".join(f"{x:.1f}" for x in load_before) + " -> " + " ".join(f"{x:.1f}" for x in os.getloadavg())
    path = "the virtual keyboard, under sway," if wayland else "XTEST"
    print(f"typing: key sent through {path} to the glyph read back from the screen; {options.rounds} rounds, "
          f"{options.singles} single keys and {options.bursts} bursts of 26 per program, field and round; "
          f"{time.monotonic() - started:.0f} s; {len(os.sched_getaffinity(0))} of {os.cpu_count()} cores, "
          f"load average {load}")
    if wayland:
        print(f"read-back of the {rect[2]}x{rect[3]} strip: a changed frame in the client's buffer {floor[0]:.2f} ms "
              f"(p95 {floor[1]:.2f}) after the compositor presented it (how late a time can be); "
              f"a key through the input client to the compositor's answer {floor[2]:.2f} ms")
    else:
        print(f"read-back of the {rect[2]}x{rect[3]} strip: {floor[0]:.2f} ms, with the pause after it "
              f"{floor[1]:.2f} ms (how late a time can be)")
    head = "".join(f"{k:>24}" for k in kinds)
    print(f"\nsingle keys at 8 a second, key to glyph, ms: median / p95 (n)\n{'':<14}{head}")
    for p in programs:
        cells = "".join(f"{fmt(single[p, k], statistics.median)} /{fmt(single[p, k], p95)} ({len(single[p, k]):3})"
                        for k in kinds)
        print(f"{p:<14}{cells}")
    print(f"\nburst of 26, first key to last glyph, ms: median (min, max)\n{'':<14}{head}")
    for p in programs:
        cells = "".join(f"{fmt(burst[p, k], statistics.median)} ({fmt(burst[p, k], min)},{fmt(burst[p, k], max)})"
                        for k in kinds)
        print(f"{p:<14}{cells}")
    keys = options.rounds * options.bursts * len(LETTERS)
    print(f"\nCPU during the bursts and their erases, ms per key: whole tree / of it the web process\n{'':<14}"
          + "".join(f"{k:>24}" for k in kinds))
    for p in programs:
        cells = "".join(f"{cpu[p, k][0] * TICK_MS / keys:15.1f} /" +
                        (f"{cpu[p, k][1] * TICK_MS / keys:6.1f}" if p != "chromium" else "     -")
                        for k in kinds)
        print(f"{p:<14}{cells}")
    for (p, k), (missed, late, incomplete) in trouble.items():
        if missed or late or incomplete:
            print(f"  {p} {k}: {missed} glyphs not seen within 2 s, {late} keys later than 8 a second, "
                  f"{incomplete} bursts without all 26 glyphs")
    if "velmora" not in programs:
        return
    print("\nvelmora against the goals (ratios of medians in this run)")
    refs = [p for p in programs if p != "velmora"]
    floors = [p for p in refs if p.startswith("floor")]
    for k in kinds:
        v = single["velmora", k]
        vb = burst["velmora", k]
        for label, pick in (("median", statistics.median), ("p95", p95)):
            parts = []
            for group in (floors, [r for r in refs if r == "chromium"]):
                have = [r for r in group if single[r, k]]
                if not have or not v:
                    continue
                best = min(have, key=lambda r: pick(single[r, k]))
                ratio = pick(v) / pick(single[best, k])
                parts.append(f"{ratio:5.2f}x {best}")
            print(f"{k:<9} single {label:<7} {'  '.join(parts):<36} goal <= 1.00x the best bare window and chromium")
        have = [r for r in refs if burst[r, k]]
        if have and vb:
            best = min(have, key=lambda r: statistics.median(burst[r, k]))
            ratio = statistics.median(vb) / statistics.median(burst[best, k])
            print(f"{k:<9} burst  median  {ratio:5.2f}x {best:<28} goal <= 1.10x the best reference")
    for k in kinds if "field" in kinds else []:
        if k == "field":
            continue
        parts = []
        for label, values in (("single median", single), ("single p95", single), ("burst", burst)):
            pick = p95 if label.endswith("p95") else statistics.median
            if values["velmora", k] and values["velmora", "field"]:
                parts.append(f"{label} {pick(values['velmora', k]) / pick(values['velmora', 'field']):5.2f}x")
        print(f"{k:<9} against the field: {', '.join(parts)}   goal <= 1.20x")
    if missing:
        print("not installed, not measured: " + ", ".join(missing))


if __name__ == "__main__":
    main()

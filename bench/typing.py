#!/usr/bin/env python3
"""Typing latency: from a key press sent through the X server to the glyph read back from the screen.

Programs, one at a time on the same Xvfb with xfwm4 (compositing) and session bus as the
end-to-end tests, each launched afresh in a fresh HOME and profile for every kind of field and round,
interleaved in a rotating order:
  velmora        build/velmora --origin=...
  floor          build/velmora-floor drawing as Velmora draws on this machine (bench/common.py)
  floor-default  build/velmora-floor with the platform's defaults (GL on llvmpipe without a GPU)
  chromium       Debian's Chromium in --app mode (bench/common.py)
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
            still for 0.4 s; the strip must then equal the first burst's (all 26 glyphs)
Times are taken at the end of the read-back that saw the change, so each is late by at most one
read-back plus the 1 ms pause between them; both are measured and printed as the method's floor.

usage: bench/typing.py [rounds] [program ...] [--singles N] [--bursts N]
"""
import argparse
import os
import shutil
import statistics
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

from common import BENCH_WWW, chromium_command, floor_command, harness, rotated, start, stop

PROGRAMS = ("velmora", "floor", "floor-default", "chromium")
KINDS = ("field", "textarea", "editable")
LETTERS = "abcdefghijklmnopqrstuvwxyz"
PERIOD = 0.125  # 8 keys a second
PAUSE = 0.001  # between read-backs, so the X server is free to draw
QUIET = 0.4  # a burst is over once the strip stays still this long


class Screen:
    """One connection to the X server: keys through XTEST and the screen read back."""

    def __init__(self, name):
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
        """Time just before the first key leaves, after the server has taken them all."""
        t0 = time.monotonic()
        for c in chords:
            self.chord(*c)
        self.d.sync()
        return t0

    def pointer_away(self):
        xtest.fake_input(self.d, X.MotionNotify, x=self.size[0] - 1, y=self.size[1] - 1)
        self.d.sync()

    def change(self, rect, before, since, limit, pause=PAUSE):
        """(time, image) of the first read-back of rect unlike `before`; (None, image) after limit."""
        while True:
            image = self.grab(rect)
            now = time.monotonic()
            if image != before:
                return now, image
            if now - since > limit:
                return None, image
            time.sleep(pause)

    def still(self, rect, image, since, quiet, limit, pause=PAUSE):
        """(time of the last change, image) once rect has not changed for `quiet` seconds."""
        last = None
        while True:
            now = time.monotonic()
            if now - (last or since) > quiet or now - since > limit:
                return last, image
            time.sleep(pause)
            current = self.grab(rect)
            if current != image:
                image, last = current, time.monotonic()

    def back_to(self, rect, image, limit=5):
        deadline = time.monotonic() + limit
        while self.grab(rect) != image:
            if time.monotonic() > deadline:
                raise RuntimeError("the field did not return to its empty state")
            time.sleep(0.005)


def changed_box(a, b, size):
    """(x0, y0, x1, y1) around every pixel that differs between two whole-screen images."""
    w, h = size
    stride = len(a) // h
    rows = [y for y in range(h) if a[y * stride:(y + 1) * stride] != b[y * stride:(y + 1) * stride]]
    if not rows:
        return None
    bpp = stride // w
    cols = [x for x in range(w) if any(a[y * stride + x * bpp:y * stride + (x + 1) * bpp] !=
                                       b[y * stride + x * bpp:y * stride + (x + 1) * bpp] for y in rows)]
    return cols[0], rows[0], cols[-1] + 1, rows[-1] + 1


def strip_for(screen):
    """The strip the typed line takes, found from where a calibration key's glyph lands."""
    full = screen.full()
    since = time.monotonic()
    _, empty = screen.still(full, screen.grab(full), since, 0.5, 15, pause=0.02)
    t0 = screen.send(("x",))
    seen, _ = screen.change(full, empty, t0, 10, pause=0.005)
    if seen is None:
        raise RuntimeError("no glyph appeared for the calibration key (no focus?)")
    _, typed = screen.still(full, screen.grab(full), time.monotonic(), 0.3, 5, pause=0.02)
    box = changed_box(empty, typed, screen.size)
    screen.send(("BackSpace",))
    screen.back_to(full, empty, limit=10)
    x0, y0, x1, y1 = box
    if x1 - x0 > 40 or y1 - y0 > 40:
        raise RuntimeError(f"more than one glyph changed on the calibration key: {box}")
    # a..z at 16 px take about 230 px; the line's ascenders and descenders fit in 16 px either way.
    x = max(0, x0 - 8)
    y = max(0, y0 - 16)
    return x, y, min(420, screen.size[0] - x), min(y1 - y0 + 32, screen.size[1] - y)


def erase(screen, rect, empty):
    screen.send(("Shift_L", "Home"), ("BackSpace",))
    screen.back_to(rect, empty)


def singles(screen, rect, empty, count):
    """ms from each key to its glyph; keys whose glyph never came; keys sent later than 8 a second."""
    times, missed, late = [], 0, 0
    due = time.monotonic()
    for i in range(count):
        if i and i % len(LETTERS) == 0:
            erase(screen, rect, empty)
            due = time.monotonic()
        wait = due - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        elif i:
            late += 1
        before = screen.grab(rect)
        t0 = screen.send((LETTERS[i % len(LETTERS)],))
        seen, _ = screen.change(rect, before, t0, 2)
        if seen is None:
            missed += 1
        else:
            times.append((seen - t0) * 1000)
        due = t0 + PERIOD
    erase(screen, rect, empty)
    return times, missed, late


def bursts(screen, rect, empty, count):
    """ms from the first key of a..z to the last glyph; bursts that did not end with all 26."""
    times, incomplete, whole = [], 0, None
    for _ in range(count):
        t0 = screen.send(*[(c,) for c in LETTERS])
        last, image = screen.still(rect, empty, t0, QUIET, 10)
        if whole is None:
            whole = image
        if last is None or image != whole:
            incomplete += 1
        else:
            times.append((last - t0) * 1000)
        erase(screen, rect, empty)
    return times, incomplete


def command(name, url, origin, profile):
    if name == "velmora":
        return [harness.require_binary("velmora"), f"--origin={origin}"], {}
    if name == "chromium":
        return chromium_command(url, profile), {}
    return floor_command(name, url, profile)


def available(name):
    if name == "chromium":
        return shutil.which("chromium") is not None
    binary = "velmora" if name == "velmora" else "velmora-floor"
    return os.access(os.path.join(harness.build_dir(), binary), os.X_OK)


def measure(desktop, server, screen, name, kind, run, options):
    tag = f"{kind}.{name}.{run}"
    env = desktop.new_home(f"{name[:3]}{kind[:3]}{run}")
    profile = os.path.join(env["HOME"], "profile")
    os.makedirs(profile, exist_ok=True)
    base = f"http://127.0.0.1:{server.port}/bench/typing/"
    argv, extra = command(name, f"{base}app?run={tag}", f"{base}?run={tag}", profile)
    if name == "velmora":
        harness.poll_until(lambda: not desktop.name_has_owner(), 10, "the previous velmora to leave the bus")
    mark = server.mark()
    proc = start(argv, dict(env, **extra))
    try:
        server.wait(type="ready", run=tag, since=mark, timeout=60)
        screen.pointer_away()
        rect = strip_for(screen)
        empty = screen.grab(rect)
        single = singles(screen, rect, empty, options.singles)
        burst = bursts(screen, rect, empty, options.bursts)
        return rect, single, burst
    finally:
        stop(proc)


def readback_floor(screen, rect, count=300):
    """Median ms of one read-back of rect, and of one read-back plus the pause between them."""
    alone, paced = [], []
    for _ in range(count):
        t0 = time.monotonic()
        screen.grab(rect)
        t1 = time.monotonic()
        time.sleep(PAUSE)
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
    parser.add_argument("--singles", type=int, default=26, help="single keys per launch")
    parser.add_argument("--bursts", type=int, default=3, help="bursts per launch")
    options = parser.parse_args()
    programs = [p for p in options.programs if available(p)]
    missing = [p for p in options.programs if p not in programs]
    load_before = os.getloadavg()
    started = time.monotonic()
    desktop = harness.Desktop()
    desktop.start()
    server = harness.DemoServer(desktop, mounts={"/bench": BENCH_WWW})
    screen = Screen(desktop.display)
    single = {(p, k): [] for p in programs for k in KINDS}
    burst = {(p, k): [] for p in programs for k in KINDS}
    trouble = {(p, k): [0, 0, 0] for p in programs for k in KINDS}  # missed, late, incomplete
    rect = None
    try:
        for run in range(options.rounds):
            for i, kind in enumerate(rotated(list(KINDS), run)):
                for name in rotated(programs, run + i):
                    rect, (times, missed, late), (btimes, incomplete) = measure(desktop, server, screen, name, kind,
                                                                                 run, options)
                    single[name, kind] += times
                    burst[name, kind] += btimes
                    t = trouble[name, kind]
                    t[0] += missed
                    t[1] += late
                    t[2] += incomplete
        alone, paced = readback_floor(screen, rect)
    finally:
        screen.close()
        server.stop()
        desktop.stop()

    load = " ".join(f"{x:.1f}" for x in load_before) + " -> " + " ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"typing: key sent through XTEST to the glyph read back from the screen; {options.rounds} rounds, "
          f"{options.singles} single keys and {options.bursts} bursts of 26 per program, field and round; "
          f"{time.monotonic() - started:.0f} s; {os.cpu_count()} cores, load average {load}")
    print(f"read-back of the {rect[2]}x{rect[3]} strip: {alone:.2f} ms, with the pause after it {paced:.2f} ms "
          "(how late a time can be)")
    head = "".join(f"{k:>24}" for k in KINDS)
    print(f"\nsingle keys at 8 a second, key to glyph, ms: median / p95 (n)\n{'':<14}{head}")
    for p in programs:
        cells = "".join(f"{fmt(single[p, k], statistics.median)} /{fmt(single[p, k], p95)} ({len(single[p, k]):3})"
                        for k in KINDS)
        print(f"{p:<14}{cells}")
    print(f"\nburst of 26, first key to last glyph, ms: median (min, max)\n{'':<14}{head}")
    for p in programs:
        cells = "".join(f"{fmt(burst[p, k], statistics.median)} ({fmt(burst[p, k], min)},{fmt(burst[p, k], max)})"
                        for k in KINDS)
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
    for k in KINDS:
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
    for k in KINDS[1:]:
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

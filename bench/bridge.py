#!/usr/bin/env python3
"""The bridge's cost, every figure beside its reference, in one run.

Round trip: bench/www/roundtrip/app.html makes 10,000 sequential calls of bioHas without a user
name, then 10,000 with 100 in flight, in Velmora (VelmoraNative.call through the web process
extension and the dispatcher) and in build/velmora-floor --handler (a bare page-world message
handler with reply whose answer is null), interleaved, each in a fresh HOME and profile.

Reveal: bench/www/reveal/app.html fetches Base64 files that this script wrote and sends them in
one reveal call each: 200 files of 100 kB, one of 50 MB, one of 100 MB. The same Base64 files go
through `base64 -d > file` in a shell, interleaved with the app's runs. While the app runs, a thread
sends org.gtk.Actions.List to the app on the session bus every few milliseconds: the app answers it
on its UI main loop, so the slowest answer during a reveal is how long the window could not respond.
Another samples the UI process's memory (PSS, and the memfds it holds) every 20 ms. The page
times how long call() holds its main thread before the promise is returned. What landed on disk is
compared with the source bytes.

Traffic: bench/www/traffic/app.html puts 20,000 calls in flight at once, then a frame of another
origin sends ten 50 MB reveals (all refused); the UI main loop is watched the same way.

usage: bench/bridge.py [runs] [roundtrip] [reveal] [traffic]
"""
import base64
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from common import BENCH_DIR, BENCH_WWW, harness, line, rotated, start, stop

# This folder's typing.py (the typing benchmark) would stand in for the standard library's
# module of that name, which GLib's bindings import.
sys.path[:] = [p for p in sys.path if os.path.abspath(p or ".") != BENCH_DIR]
import gi  # noqa: E402
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MB = 1e6
SETS = {"small": (200, 100_000), "large": (1, 50_000_000), "huge": (1, 100_000_000)}  # name: (files, bytes each)
MIB = 1024 * 1024
OBJECT_PATH = "/" + harness.APP_ID.replace(".", "/")


def base_url(server):
    return f"http://127.0.0.1:{server.port}/bench/"


def launch(desktop, server, program, page, run, isolated=True):
    """Starts `program` on bench/www/<page>/app?run=...; returns (process, run tag, environment).

    Pages that need no fine clock are served from /open, not cross-origin isolated, so that
    they can embed a frame of another origin."""
    tag = f"{program}-{page}-{run}"
    base = base_url(server) if isolated else f"http://127.0.0.1:{server.port}/open/"
    env = desktop.new_home(f"{program[:3]}{page[:3]}{run}")
    profile = os.path.join(env["HOME"], "profile")
    os.makedirs(profile, exist_ok=True)
    build = harness.build_dir()
    if program == "velmora":
        harness.poll_until(lambda: not desktop.name_has_owner(), 10, "the previous velmora to leave the bus")
        argv = [harness.require_binary("velmora"), f"--origin={base}{page}/?run={tag}"]
    else:
        argv = [os.path.join(build, "velmora-floor"), f"{base}{page}/app?run={tag}", profile, "--handler"]
    return start(argv, env), tag, env


# Round trip

def roundtrip(desktop, server, program, run):
    mark = server.mark()
    proc, tag, _ = launch(desktop, server, program, "roundtrip", run)
    try:
        r = server.wait(type="roundtrip", run=tag, since=mark, timeout=300)
    finally:
        stop(proc)
    if "error" in r:
        raise RuntimeError(f"{program}: the page failed: {r['error']}")
    if not r["isolated"]:
        raise RuntimeError(f"{program}: the page is not cross-origin isolated; its clock has 1 ms steps")
    return r


def roundtrip_table(results, runs):
    print(f"bridge round trip, bioHas without a user name, 10,000 calls; {runs} runs each "
          "(median of the runs, min, max; velmora's ratio to the floor)")
    rows = [("sequential mean", "sequential", "mean", "ms", 4), ("sequential p99", "sequential", "p99", "ms", 4),
            ("in flight mean", "inFlight", "mean", "ms", 3), ("in flight p99", "inFlight", "p99", "ms", 3),
            ("in flight total", "inFlight", "totalMs", "ms", 1)]
    for label, group, key, unit, digits in rows:
        print(label)
        values = {p: [r[group][key] for r in results[p]] for p in results}
        for p in results:
            ref = {"floor": values["floor"]} if p == "velmora" and "floor" in values else None
            print("  " + line(p, values[p], unit, ref, width=8, digits=digits))


# Reveal

def write_sets(root):
    """Random files of each set, as Base64 text the page fetches; returns {set: {name: bytes}}."""
    sets = {}
    for name, (count, size) in SETS.items():
        folder = os.path.join(root, name)
        os.makedirs(folder)
        files = {}
        for i in range(count):
            fname = f"f{i:03d}.bin"
            files[fname] = os.urandom(size)
            with open(os.path.join(folder, fname + ".b64"), "wb") as f:
                f.write(base64.b64encode(files[fname]))
        with open(os.path.join(folder, "index.json"), "w") as f:
            json.dump(sorted(files), f)
        sets[name] = files
    return sets


def check_written(folder, files):
    for fname, data in files.items():
        with open(os.path.join(folder, fname), "rb") as f:
            if f.read() != data:
                raise RuntimeError(f"{folder}/{fname} differs from what the page sent")


class Pinger(threading.Thread):
    """org.gtk.Actions.List to the app, one at a time with a pause between: (sent, answered) wall times."""

    PAUSE = 0.002

    def __init__(self, address):
        super().__init__(daemon=True)
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.samples = []
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            sent = time.time()
            try:
                self.bus.call_sync(harness.APP_ID, OBJECT_PATH, "org.gtk.Actions", "List", None,
                                   GLib.VariantType("(as)"), Gio.DBusCallFlags.NO_AUTO_START, 60000, None)
                self.samples.append((sent, time.time()))
            except GLib.Error:
                pass  # not on the bus yet
            time.sleep(self.PAUSE)

    def slowest(self, begin, end):
        """The slowest answer (ms) to a call that overlapped [begin, end], and how many there were."""
        during = [b - a for a, b in self.samples if b >= begin and a <= end]
        return (max(during) * 1000 if during else float("nan")), len(during)

    def stop(self):
        self.done.set()
        self.join(70)


class MemorySampler(threading.Thread):
    """(wall time, bytes) of one process every 20 ms: its PSS and what its memfds hold allocated."""

    PAUSE = 0.02

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.samples = []
        self.done = threading.Event()

    def read(self):
        with open(f"/proc/{self.pid}/smaps_rollup") as f:
            pss = next(int(line.split()[1]) for line in f if line.startswith("Pss:")) * 1024
        held = 0
        fds = f"/proc/{self.pid}/fd"
        for fd in os.listdir(fds):
            try:
                if os.readlink(os.path.join(fds, fd)).startswith("/memfd:"):
                    held += os.stat(os.path.join(fds, fd)).st_blocks * 512
            except OSError:
                pass
        return pss + held

    def run(self):
        while not self.done.is_set():
            try:
                self.samples.append((time.time(), self.read()))
            except (OSError, StopIteration):
                pass  # not started yet, or gone
            time.sleep(self.PAUSE)

    def between(self, begin, end):
        return [v for t, v in self.samples if begin <= t <= end]

    def stop(self):
        self.done.set()
        self.join(10)


def watched(desktop, server, page, run, wait_type, isolated=True):
    """Runs velmora on `page` with the UI loop pinged and its memory sampled; returns
    (report, pinger, sampler, environment)."""
    pinger = Pinger(desktop.env["DBUS_SESSION_BUS_ADDRESS"])
    pinger.start()
    mark = server.mark()
    proc, tag, env = launch(desktop, server, "velmora", page, run, isolated)
    sampler = MemorySampler(proc.pid)
    sampler.start()
    try:
        r = server.wait(type=wait_type, run=tag, since=mark, timeout=600)
    finally:
        pinger.stop()
        sampler.stop()
        stop(proc)
    if "error" in r:
        raise RuntimeError(f"the {page} page failed: {r['error']}")
    if not pinger.samples:
        raise RuntimeError("no answer from the app's main loop")
    return r, pinger, sampler, env


def reveal_app(desktop, server, sets, run):
    r, pinger, sampler, env = watched(desktop, server, "reveal", run, "reveal")
    out = {}
    for name, files in sets.items():
        got = r["sets"][name]
        if got["value"] is not True:
            raise RuntimeError(f"reveal of {name} answered {got['value']!r}")
        check_written(os.path.join(env["HOME"], "Documents", "Velmora", "bench", name), files)
        if not pinger.samples or pinger.samples[0][0] > got["begin"] / 1000:
            raise RuntimeError("no answer from the app's main loop before the reveal began")
        size = sum(map(len, files.values()))
        slow, count = pinger.slowest(got["begin"] / 1000, got["end"] / 1000)
        idle, _ = pinger.slowest(got["idleBegin"] / 1000, got["begin"] / 1000)
        out[name] = {"mbps": size / MB / (got["ms"] / 1000), "ms": got["ms"], "ui": slow, "calls": count,
                     "idle": idle, "page": got["pageGap"], "held": got["held"]}
        begin, end = got["begin"] / 1000, got["end"] / 1000
        before = sampler.between(got["idleBegin"] / 1000, begin)
        during = sampler.between(begin, end + 0.1)
        # Only the largest set is followed by 5 s of quiet; the others by the next set.
        after = sampler.between(end + 4.8, end + 5.2) if name == "huge" else []
        if before and during:
            base = statistics.median(before)
            out[name]["peak"] = (max(during) - base) / MIB
            out[name]["after5s"] = (statistics.median(after) - base) / MIB if after else None
    return out


def traffic_app(desktop, server, run):
    r, pinger, _, _ = watched(desktop, server, "traffic", run, "traffic", isolated=False)
    out = {}
    for part, want in (("calls", "answered"), ("frame", "refused")):
        got = r[part]
        expected = 20000 if part == "calls" else 10
        if got[want] != expected:
            raise RuntimeError(f"traffic {part}: {got[want]} {want}, not {expected}")
        slow, count = pinger.slowest(got["begin"] / 1000, got["end"] / 1000)
        idle, _ = pinger.slowest(got["idleBegin"] / 1000, got["begin"] / 1000)
        out[part] = {"ui": slow, "count": count, "idle": idle, "ms": got["end"] - got["begin"]}
    return out


def reveal_shell(desktop, sets, data_root, run):
    env = desktop.new_home(f"b64{run}")
    out = {}
    for name, files in sets.items():
        folder = os.path.join(env["HOME"], "out", name)
        os.makedirs(folder)
        script = 'for f in "$1"/*.b64; do n=${f##*/}; base64 -d < "$f" > "$2/${n%.b64}"; done'
        t0 = time.monotonic()
        subprocess.run(["sh", "-c", script, "sh", os.path.join(data_root, name), folder], check=True)
        elapsed = time.monotonic() - t0
        check_written(folder, files)
        out[name] = {"mbps": sum(map(len, files.values())) / MB / elapsed, "ms": elapsed * 1000}
    return out


def reveal_table(app, shell, runs):
    print(f"reveal, one call per set; {runs} runs each (median of the runs, min, max)")
    for name, (count, size) in SETS.items():
        if name not in app[0]:
            continue
        print(f"{count} x {size / MB:g} MB")
        mbps = {"velmora": [r[name]["mbps"] for r in app], "base64 -d": [r[name]["mbps"] for r in shell]}
        print("  " + line("velmora", mbps["velmora"], "MB/s", {"base64 -d": mbps["base64 -d"]}, width=22))
        print("  " + line("base64 -d", mbps["base64 -d"], "MB/s", width=22))
        print("  " + line("velmora call", [r[name]["ms"] for r in app], "ms", width=22))
        print("  " + line("UI loop slowest answer", [r[name]["ui"] for r in app], "ms", width=22)
              + f"  ({min(r[name]['calls'] for r in app)}+ calls)")
        print("  " + line("  same, idle before", [r[name]["idle"] for r in app], "ms", width=22))
        print("  " + line("page's longest gap", [r[name]["page"] for r in app], "ms", width=22))
        print("  " + line("call() holds the page", [r[name]["held"] for r in app], "ms", width=22))
        if all("peak" in r[name] for r in app):
            print("  " + line("UI memory peak, above", [r[name]["peak"] for r in app], "MiB", width=22))
        if all(r[name].get("after5s") is not None for r in app):
            print("  " + line("  5 s after the answer", [r[name]["after5s"] for r in app], "MiB", width=22))


def traffic_table(results, runs):
    print(f"traffic; {runs} runs (median of the runs, min, max)")
    for part, label in (("calls", "20,000 calls in flight"), ("frame", "ten 50 MB foreign messages")):
        print(label)
        print("  " + line("took", [r[part]["ms"] for r in results], "ms", width=22))
        print("  " + line("UI loop slowest answer", [r[part]["ui"] for r in results], "ms", width=22)
              + f"  ({min(r[part]['count'] for r in results)}+ calls)")
        print("  " + line("  same, idle before", [r[part]["idle"] for r in results], "ms", width=22))


def goals_table(trips, app, shell, traffic):
    """Each row of the goals beside its reference and its goal, medians over the runs."""
    med = statistics.median
    rows = []
    if app and shell:
        for name, label, goal in (("large", "50 MB copy, velmora / base64 -d", 0.5),
                                  ("small", "200 x 100 kB, velmora / base64 -d", 0.8)):
            ratio = med([r[name]["mbps"] for r in app]) / med([r[name]["mbps"] for r in shell])
            rows.append((label, f"{ratio:.2f}x", f">= {goal}x", ratio >= goal))
    worst = []
    if app:
        worst += [(f"reveal {n}", med([r[n]["ui"] for r in app])) for n in SETS]
    if traffic:
        worst += [("20,000 in flight", med([r["calls"]["ui"] for r in traffic])),
                  ("foreign 10 x 50 MB", med([r["frame"]["ui"] for r in traffic]))]
    for what, ms in worst:
        rows.append((f"UI loop slowest answer, {what}", f"{ms:.1f} ms", "<= 16 ms", ms <= 16))
    if app:
        for name in ("large", "small"):
            held = med([r[name]["held"] for r in app])
            rows.append((f"call() holds the page, {name}", f"{held:.1f} ms", "<= 150 ms", held <= 150))
        peak = med([r["huge"]["peak"] for r in app])
        after = med([r["huge"]["after5s"] for r in app])
        payload = SETS["huge"][1] / MIB
        rows.append(("UI memory peak above before, 100 MB", f"{peak:.0f} MiB", f"<= {2 * payload:.0f} MiB",
                     peak <= 2 * payload))
        rows.append(("  5 s after the answer", f"{after:.1f} MiB", "<= 5 MiB", after <= 5))
    if trips.get("velmora") and trips.get("floor"):
        ratio = med([r["sequential"]["mean"] for r in trips["velmora"]]) / med(
            [r["sequential"]["mean"] for r in trips["floor"]])
        rows.append(("sequential round trip, velmora / floor", f"{ratio:.3f}x", "<= 1.05x", ratio <= 1.05))
    print("goals (medians of the runs above)")
    for label, value, goal, met in rows:
        print(f"  {label:<42} {value:>11}  goal {goal:<10} {'met' if met else 'NOT MET'}")


def main():
    args = sys.argv[1:]
    runs = int(args.pop(0)) if args and args[0].isdigit() else 5
    parts = args or ["roundtrip", "reveal", "traffic"]
    data_root = tempfile.mkdtemp(prefix="vm-bench-data-")
    desktop = harness.Desktop().start()
    server = file_manager = None
    try:
        sets = write_sets(data_root) if "reveal" in parts else {}
        server = harness.DemoServer(desktop, mounts={"/bench/reveal/data": data_root, "/bench": BENCH_WWW,
                                                     "/open": BENCH_WWW}, isolate=["/bench"])
        file_manager = harness.FileManager(desktop)
        trips = {"velmora": [], "floor": []}
        app, shell, traffic = [], [], []
        for run in range(runs):
            steps = []
            if "roundtrip" in parts:
                steps += [("trip", "velmora"), ("trip", "floor")]
            if "reveal" in parts:
                steps += [("reveal", "velmora"), ("reveal", "shell")]
            if "traffic" in parts:
                steps += [("traffic", "velmora")]
            for kind, who in rotated(steps, run):
                if kind == "traffic":
                    traffic.append(traffic_app(desktop, server, run))
                elif kind == "trip":
                    trips[who].append(roundtrip(desktop, server, who, run))
                elif who == "velmora":
                    app.append(reveal_app(desktop, server, sets, run))
                else:
                    shell.append(reveal_shell(desktop, sets, data_root, run))
    finally:
        if file_manager:
            file_manager.stop()
        if server:
            server.stop()
        desktop.stop()
        shutil.rmtree(data_root, ignore_errors=True)
    if "roundtrip" in parts:
        roundtrip_table(trips, runs)
    if "reveal" in parts:
        reveal_table(app, shell, runs)
    if "traffic" in parts:
        traffic_table(traffic, runs)
    goals_table(trips, app, shell, traffic)
    print(f"load average at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}, {os.cpu_count()} cores")


if __name__ == "__main__":
    main()

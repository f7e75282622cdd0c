#!/usr/bin/env python3
"""The bridge's cost: round trips of a cheap call, and the throughput of a reveal.

Round trip: bench/www/roundtrip/app.html makes 10,000 sequential calls of bioHas without a user
name, then 10,000 with 100 in flight, in Velmora (VelmoraNative.call through the web process
extension and the dispatcher) and in build/velmora-floor --handler (a bare page-world message
handler with reply whose answer is null), interleaved, each in a fresh HOME and profile.

Reveal: bench/www/reveal/app.html fetches Base64 files that this script wrote and sends them in
one reveal call each: 200 files of 100 kB, then one of 50 MB. The same Base64 files go through
`base64 -d > file` in a shell, interleaved with the app's runs. While the app runs, a thread sends
org.gtk.Actions.List to the app on the session bus every few milliseconds: the app answers it on
its UI main loop, so the slowest answer during a reveal is how long the window could not respond.
What landed on disk is compared with the source bytes.

usage: bench/bridge.py [runs] [roundtrip] [reveal]
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from common import BENCH_WWW, harness, line, rotated, start, stop

import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MB = 1e6
SETS = {"small": (200, 100_000), "large": (1, 50_000_000)}  # name: (files, bytes each)
OBJECT_PATH = "/" + harness.APP_ID.replace(".", "/")


def base_url(server):
    return f"http://127.0.0.1:{server.port}/bench/"


def launch(desktop, server, program, page, run):
    """Starts `program` on bench/www/<page>/app?run=...; returns (process, run tag)."""
    tag = f"{program}-{page}-{run}"
    env = desktop.new_home(f"{program[:3]}{page[:3]}{run}")
    profile = os.path.join(env["HOME"], "profile")
    os.makedirs(profile, exist_ok=True)
    build = harness.build_dir()
    if program == "velmora":
        harness.poll_until(lambda: not desktop.name_has_owner(), 10, "the previous velmora to leave the bus")
        argv = [harness.require_binary("velmora"), f"--origin={base_url(server)}{page}/?run={tag}"]
    else:
        argv = [os.path.join(build, "velmora-floor"), f"{base_url(server)}{page}/app?run={tag}", profile, "--handler"]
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


def reveal_app(desktop, server, sets, run):
    pinger = Pinger(desktop.env["DBUS_SESSION_BUS_ADDRESS"])
    pinger.start()
    mark = server.mark()
    proc, tag, env = launch(desktop, server, "velmora", "reveal", run)
    try:
        r = server.wait(type="reveal", run=tag, since=mark, timeout=300)
    finally:
        pinger.stop()
        stop(proc)
    if "error" in r:
        raise RuntimeError(f"the reveal page failed: {r['error']}")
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
                     "idle": idle, "page": got["pageGap"]}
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
        print(f"{count} x {size / MB:g} MB")
        mbps = {"velmora": [r[name]["mbps"] for r in app], "base64 -d": [r[name]["mbps"] for r in shell]}
        print("  " + line("velmora", mbps["velmora"], "MB/s", {"base64 -d": mbps["base64 -d"]}, width=22))
        print("  " + line("base64 -d", mbps["base64 -d"], "MB/s", width=22))
        print("  " + line("velmora call", [r[name]["ms"] for r in app], "ms", width=22))
        print("  " + line("UI loop slowest answer", [r[name]["ui"] for r in app], "ms", width=22)
              + f"  ({min(r[name]['calls'] for r in app)}+ calls)")
        print("  " + line("  same, idle before", [r[name]["idle"] for r in app], "ms", width=22))
        print("  " + line("page's longest gap", [r[name]["page"] for r in app], "ms", width=22))


def main():
    args = sys.argv[1:]
    runs = int(args.pop(0)) if args and args[0].isdigit() else 5
    parts = args or ["roundtrip", "reveal"]
    data_root = tempfile.mkdtemp(prefix="vm-bench-data-")
    desktop = harness.Desktop().start()
    server = file_manager = None
    try:
        sets = write_sets(data_root) if "reveal" in parts else {}
        server = harness.DemoServer(desktop, mounts={"/bench/reveal/data": data_root, "/bench": BENCH_WWW},
                                     isolate=["/bench"])
        file_manager = harness.FileManager(desktop)
        trips = {"velmora": [], "floor": []}
        app, shell = [], []
        for run in range(runs):
            steps = []
            if "roundtrip" in parts:
                steps += [("trip", "velmora"), ("trip", "floor")]
            if "reveal" in parts:
                steps += [("reveal", "velmora"), ("reveal", "shell")]
            for kind, who in rotated(steps, run):
                if kind == "trip":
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


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Cold start to page-ready and memory, for Velmora and what a user might pick instead.

Programs, each started from a fresh HOME and profile, interleaved under the same
Xvfb, window manager and D-Bus session as the end-to-end tests:
  velmora    build/velmora --origin=...
  base       another build of Velmora, to weigh a change: VELMORA_BASE_BUILD=its build folder
  floor      build/velmora-floor: a bare GTK 4 window with one WebKitGTK 6.0 view, drawing as
             Velmora draws on this machine (the same renderers; bench/common.py)
  floor-default  the same window with the platform's defaults
  chromium   Debian's Chromium in --app mode
  epiphany   GNOME Web with a fresh --profile (its web process crashes as root inside
             the sandbox here, so it runs with WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1)
Page-ready is the page's own load event, reported to the local server. Memory is the
proportional set size summed over the whole process tree 5 s after page-ready. It ends with
Velmora's ratios against its goals, taken within the run.

usage: bench/startup.py [runs] [program ...]
"""
import os
import shutil
import statistics
import sys
import time

from common import BENCH_WWW, chromium_command, floor_command, harness, line, rotated, start, stop, tree


SETTLE = 5  # seconds from page-ready to the memory reading

# (what, program, goal): Velmora's median over the program's, at most the goal.
GOALS = [("start to page-ready", "floor", 1.00), ("start to page-ready", "chromium", 0.90),
         ("PSS of the whole tree", "floor", 1.00)]


def pss_mib(pids):
    total = 0
    for p in pids:
        try:
            total += harness.memory(p).get("Pss", 0)
        except OSError:  # gone meanwhile
            pass
    return total / 1024


def command(name, url, profile, origin):
    if name in ("velmora", "base"):
        return [os.path.join(velmora_build(name), "velmora"), f"--origin={origin}"], {}
    if name.startswith("floor"):
        return floor_command(name, url, profile)
    if name == "chromium":
        return chromium_command(url, profile), {}
    if name == "epiphany":
        return (["epiphany", f"--profile={profile}", url],
                {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"})
    raise ValueError(name)


def velmora_build(name):
    return os.environ.get("VELMORA_BASE_BUILD", "") if name == "base" else harness.build_dir()


def available(name):
    if name in ("velmora", "base"):
        return os.access(os.path.join(velmora_build(name), "velmora"), os.X_OK)
    if name.startswith("floor"):
        return os.access(os.path.join(harness.build_dir(), "velmora" if name == "velmora" else "velmora-floor"),
                         os.X_OK)
    return shutil.which(name) is not None


def measure(desktop, server, name, run):
    env = desktop.new_home(f"{name[:3]}{run}")
    profile = os.path.join(env["HOME"], "profile")
    os.makedirs(profile, exist_ok=True)
    base = f"http://127.0.0.1:{server.port}/bench/"
    url = f"{base}app?run={name}-{run}"
    argv, extra = command(name, url, profile, f"{base}?run={name}-{run}")
    env = dict(env, **extra)
    if name in ("velmora", "base"):
        harness.poll_until(lambda: not desktop.name_has_owner(), 10, "the previous velmora to leave the bus")
    mark = server.mark()
    t0 = time.monotonic()
    proc = start(argv, env)
    try:
        server.wait(type="ready", run=f"{name}-{run}", since=mark, timeout=60)
        elapsed = (time.monotonic() - t0) * 1000
        time.sleep(SETTLE)  # memory after the page has settled
        memory = pss_mib(tree(proc.pid))
    finally:
        stop(proc)
    return elapsed, memory


def main():
    args = sys.argv[1:]
    runs = int(args.pop(0)) if args and args[0].isdigit() else 5
    wanted = args or ["velmora", "floor", "floor-default", "chromium", "epiphany"]
    programs = [p for p in wanted if available(p)]
    missing = [p for p in wanted if p not in programs]
    desktop = harness.Desktop()
    desktop.start()
    server = harness.DemoServer(desktop, mounts={"/bench": BENCH_WWW})
    times = {p: [] for p in programs}
    memory = {p: [] for p in programs}
    try:
        for run in range(runs):
            for name in rotated(programs, run):
                t, m = measure(desktop, server, name, run)
                times[name].append(t)
                memory[name].append(m)
    finally:
        server.stop()
        desktop.stop()
    others = {p: times[p] for p in programs if p != "velmora"}
    print(f"start to page-ready, {runs} runs each (median, min, max; velmora's ratio to the others)")
    for p in programs:
        print(line(p, times[p], "ms", others if p == "velmora" else None, width=14))
    print(f"PSS of the whole process tree, {SETTLE} s after page-ready")
    others = {p: memory[p] for p in programs if p != "velmora"}
    for p in programs:
        print(line(p, memory[p], "MiB", others if p == "velmora" else None, width=14))
    if "velmora" in programs:
        print("velmora against the goals (ratios of medians in this run)")
        for what, other, goal in GOALS:
            if other not in programs:
                continue
            figures = times if what.startswith("start") else memory
            ratio = statistics.median(figures["velmora"]) / statistics.median(figures[other])
            print(f"{what:<24} {ratio:5.2f}x {other:<10} goal <= {goal:.2f}x  {'met' if ratio <= goal else 'NOT met'}")
    if missing:
        print("not installed, not measured: " + ", ".join(missing))


if __name__ == "__main__":
    main()

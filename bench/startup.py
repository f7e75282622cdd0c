#!/usr/bin/env python3
"""Start-up to page loaded, and memory of the whole process tree, of build/velmora.

Runs the application several times under a private Xvfb desktop against the demo
server (the same harness as the end-to-end tests), each time with a fresh HOME,
and prints medians with min and max. Whole-process timings: from exec until the
start page's own script reports its load event to the server.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def tree(pid):
    """pid and every descendant."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except OSError:
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def summary(name, values, unit):
    return (f"{name:<28} median {statistics.median(values):8.1f} {unit}   "
            f"min {min(values):8.1f}   max {max(values):8.1f}   (n={len(values)})")


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    desktop = harness.Desktop()
    desktop.start()
    server = harness.DemoServer(desktop)
    launcher = harness.Launcher(desktop, server)
    times, memory = [], []
    try:
        for i in range(runs):
            env = desktop.new_home(f"b{i}")
            t0 = time.monotonic()
            app = launcher(env)
            app.wait_load(timeout=60)
            times.append((time.monotonic() - t0) * 1000)
            time.sleep(3)  # let the page settle before reading memory
            memory.append(pss_kib(tree(app.proc.pid)) / 1024)
            app.stop()
    finally:
        launcher.stop_all()
        server.stop()
        desktop.stop()
    print(summary("start to page loaded", times, "ms"))
    print(summary("PSS, whole process tree", memory, "MiB"))


if __name__ == "__main__":
    main()

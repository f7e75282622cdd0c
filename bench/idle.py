#!/usr/bin/env python3
"""CPU time and wake-ups of the whole process tree while idle, Velmora against the bare window.

Each program runs on its own private desktop (Xvfb, xfwm4 with its compositor, a session bus),
all of them at the same time, so that each gets the same machine load and none covers, focuses
or wakes another's window. Each shows bench/www/app.html, a static page with no timers, and gets
no input. From `--settle` seconds after its load event, for `--seconds`, every process of its
tree is read once a second: utime + stime from /proc/<pid>/stat (whole clock ticks, the figure the
goal is set in, exited threads included), and of every thread the CPU time the scheduler counted
(/proc/<pid>/task/<tid>/schedstat, in ns) and its voluntary and nonvoluntary context switches
(/proc/<pid>/task/<tid>/status). A voluntary switch is a sleep, so each is one wake-up; a thread
that lives less than a second between two readings is missed by these per-thread figures only. Every
round launches each program afresh, in a fresh HOME and profile, and gives each another desktop.

  velmora        build/velmora --origin=...
  floor          build/velmora-floor, drawing as Velmora draws on this machine (bench/common.py)
  floor-default  build/velmora-floor with the platform's defaults (run only when named)

Each desktop's X server and window manager are read the same way and shown apart: they are in no
program's tree, but a window that redraws while idle shows there.

usage: bench/idle.py [rounds] [program ...] [--seconds S] [--settle S] [--threads]
"""
import argparse
import collections
import os
import time

from common import BENCH_WWW, floor_command, harness, rotated, start, stop, tree

TICK_MS = 1000 / os.sysconf("SC_CLK_TCK")


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:  # gone meanwhile
        return None


def after_name(stat_text):
    """(name, fields after it) of a /proc stat line; the name may hold spaces and parentheses."""
    return stat_text[stat_text.index("(") + 1:stat_text.rindex(")")], stat_text[stat_text.rindex(")") + 2:].split()


def process(pid):
    """(name, ticks, {tid: (name, ns, voluntary, nonvoluntary)}) of a process, or None once gone."""
    text = read(f"/proc/{pid}/stat")
    if text is None:
        return None
    name, fields = after_name(text)
    tasks = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        tids = []
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        stat, status, sched = read(base + "/stat"), read(base + "/status"), read(base + "/schedstat")
        if None in (stat, status, sched):
            continue
        switches = dict(line.split(":", 1) for line in status.splitlines() if "ctxt_switches" in line)
        tasks[int(tid)] = (after_name(stat)[0], int(sched.split()[0]),
                           int(switches["voluntary_ctxt_switches"]), int(switches["nonvoluntary_ctxt_switches"]))
    return name, int(fields[11]) + int(fields[12]), tasks


def kind(name):
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkP"):
        return "network"
    if name in ("velmora", "velmora-floor"):
        return "ui"
    return name


class Readings:
    """First and last reading of every process and thread seen during a window."""

    def __init__(self):
        self.first, self.last = {}, {}  # pid: (name, ticks)
        self.first_task, self.last_task = {}, {}  # (pid, tid): (kind, name, ns, voluntary, nonvoluntary)

    def take(self, pids, initial):
        for pid in pids:
            p = process(pid)
            if p is None:
                continue
            name, ticks, tasks = p
            # What started after the window opened counts from nothing.
            self.first.setdefault(pid, (name, ticks if initial else 0))
            self.last[pid] = (name, ticks)
            for tid, (tname, ns, vol, invol) in tasks.items():
                key = (pid, tid)
                self.first_task.setdefault(key, (kind(name), tname) + ((ns, vol, invol) if initial else (0, 0, 0)))
                self.last_task[key] = (kind(name), tname, ns, vol, invol)

    def ticks(self):
        """{kind: ticks} over the window."""
        out = collections.Counter()
        for pid, (name, ticks) in self.last.items():
            out[kind(name)] += ticks - self.first[pid][1]
        return out

    def threads(self):
        """{(kind, thread name): [ns, voluntary, nonvoluntary]} over the window."""
        out = collections.defaultdict(lambda: [0, 0, 0])
        for key, (k, name, *values) in self.last_task.items():
            for i, (a, b) in enumerate(zip(values, self.first_task[key][2:])):
                out[(k, name)][i] += a - b
        return out


class Slot:
    """One program on one desktop for one round."""

    def __init__(self, desktop, server, program, run):
        self.desktop, self.program = desktop, program
        self.tag = f"{program}-{run}"
        env = desktop.new_home(f"{program[:3]}idle{run}")
        profile = os.path.join(env["HOME"], "profile")
        os.makedirs(profile, exist_ok=True)
        base = f"http://127.0.0.1:{server.port}/bench/"
        if program == "velmora":
            self.argv, extra = [harness.require_binary("velmora"), f"--origin={base}?run={self.tag}"], {}
        else:
            self.argv, extra = floor_command(program, f"{base}app?run={self.tag}", profile)
        self.env = dict(env, **extra)
        self.readings, self.display = Readings(), Readings()

    def launch(self):
        if self.program == "velmora":
            harness.poll_until(lambda: not self.desktop.name_has_owner(), 10, "the previous velmora to leave the bus")
        self.proc = start(self.argv, self.env)

    def read(self, initial):
        self.readings.take(tree(self.proc.pid), initial)
        # Xvfb and xfwm4 (the session bus between them is no one's drawing).
        self.display.take([self.desktop.procs[0].pid, self.desktop.procs[2].pid], initial)


def measure(slots, seconds):
    """Reads every slot once a second for `seconds`; returns the time it took."""
    t0 = time.monotonic()
    for s in slots:
        s.read(True)
    while (left := seconds - (time.monotonic() - t0)) > 0:
        time.sleep(min(1.0, left))
        for s in slots:
            s.read(False)
    return time.monotonic() - t0


class Totals:
    def __init__(self):
        self.ticks = collections.Counter()
        self.threads = collections.defaultdict(lambda: [0, 0, 0])
        self.display = 0
        self.processes = collections.Counter()  # of each kind, summed over the rounds
        self.rounds = []  # ticks per minute of each round

    def add(self, slot, elapsed):
        ticks = slot.readings.ticks()
        self.ticks.update(ticks)
        self.processes.update(kind(name) for name, _ in slot.readings.last.values())
        for k, v in slot.readings.threads().items():
            self.threads[k] = [a + b for a, b in zip(self.threads[k], v)]
        self.display += sum(slot.display.ticks().values())
        self.rounds.append(sum(ticks.values()) * 60 / elapsed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("rounds", nargs="?", type=int, default=3)
    parser.add_argument("programs", nargs="*")
    parser.add_argument("--seconds", type=float, default=180, help="measured window of each round (default 180)")
    parser.add_argument("--settle", type=float, default=10, help="wait after the load event (default 10)")
    parser.add_argument("--threads", action="store_true", help="show every thread name's share")
    args = parser.parse_intermixed_args()
    programs = args.programs or ["velmora", "floor"]
    desktops = []
    totals = {p: Totals() for p in programs}
    measured = 0.0
    try:
        for _ in programs:
            desktops.append(harness.Desktop().start())
        server = harness.DemoServer(desktops[0], mounts={"/bench": BENCH_WWW})
        try:
            for run in range(args.rounds):
                slots = [Slot(d, server, p, run) for d, p in zip(rotated(desktops, run), programs)]
                mark = server.mark()
                try:
                    for s in slots:
                        s.launch()
                    for s in slots:
                        server.wait(type="ready", run=s.tag, since=mark, timeout=60)
                    time.sleep(args.settle)
                    elapsed = measure(slots, args.seconds)
                finally:
                    for s in slots:
                        stop(s.proc)
                measured += elapsed
                for s in slots:
                    totals[s.program].add(s, elapsed)
        finally:
            server.stop()
    finally:
        for d in desktops:
            d.stop()
    report(args, programs, totals, measured)


def report(args, programs, totals, measured):
    per_min = 60 / measured
    print(f"idle on a static page, {args.rounds} rounds of {measured / args.rounds / 60:.1f} min from "
          f"{args.settle:g} s after the load event; the programs side by side, each on its own desktop; "
          f"{TICK_MS:g} ms ticks; load average at the end {os.getloadavg()[0]:.1f}")
    print(f"{'':<22}{'ticks':>6}{'ms/min':>8}{'cpu ms/min':>12}{'wake-ups/min':>14}{'preempted/min':>15}"
          f"   ms/min of each round")
    reference = totals.get("floor")

    def row(label, ticks, threads, extra=""):
        ns, vol, invol = (sum(v[i] for v in threads) for i in range(3))
        return (f"{label:<22}{ticks:>6}{ticks * TICK_MS * per_min:>8.1f}{ns / 1e6 * per_min:>12.1f}"
                f"{vol * per_min:>14.1f}{invol * per_min:>15.1f}{extra}")

    for p in programs:
        t = totals[p]
        ticks = sum(t.ticks.values())
        rounds = "   " + " ".join(f"{r * TICK_MS:.0f}" for r in t.rounds)
        ratio = ""
        if reference is not None and p != "floor":
            ref = sum(reference.ticks.values())
            ratio = f"   {ticks / ref:.2f}x floor in ticks" if ref else ""
        print(row(p, ticks, t.threads.values(), rounds + ratio))
        for k in sorted(t.ticks, key=lambda k: (-t.ticks[k], k)):
            label = f"  {k}" + (f" x{t.processes[k] / args.rounds:g}" if t.processes[k] != args.rounds else "")
            print(row(label, t.ticks[k], [v for (kk, _), v in t.threads.items() if kk == k]))
        print(f"  {'(its X server and WM)':<20}{t.display:>6}{t.display * TICK_MS * per_min:>8.1f}")
        if args.threads:
            for (k, name), v in sorted(t.threads.items(), key=lambda kv: (-kv[1][0], kv[0])):
                if any(v):
                    print(f"    {k + ': ' + name:<28}{v[0] / 1e6 * per_min:>12.1f} cpu ms/min"
                          f"{v[1] * per_min:>8.1f} wake-ups/min{v[2] * per_min:>7.1f} preempted/min")


if __name__ == "__main__":
    main()

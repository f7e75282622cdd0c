"""What the benchmark scripts share: the e2e harness, process trees, interleaving and the summary line."""
import os
import signal
import statistics
import subprocess
import sys

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
BENCH_WWW = os.path.join(BENCH_DIR, "www")
sys.path.insert(0, os.path.join(BENCH_DIR, "..", "tests", "e2e"))
import harness  # noqa: E402  (the scripts import it from here too)


def tree(pid):
    """pid and every descendant."""
    return [pid] + [child for child, _ in harness.descendants(pid)]


def start(argv, env):
    return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def stop(proc):
    pids = tree(proc.pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for p in pids:
            try:
                os.kill(p, sig)
            except ProcessLookupError:
                pass
        try:
            proc.wait(5)
            break
        except subprocess.TimeoutExpired:
            pass
    # Helpers that outlived their parent.
    for p in pids:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


def rotated(items, run):
    """Interleaved, and in another order each round."""
    k = run % len(items)
    return items[k:] + items[:k]


def line(label, values, unit, reference=None, width=10, digits=1):
    """Median (min, max) of `values`; with reference {name: values}, the median's ratio to each."""
    med = statistics.median(values)
    text = f"{label:<{width}} {med:9.{digits}f} {unit}  (min {min(values):8.{digits}f}, max {max(values):8.{digits}f})"
    if reference:
        text += "  " + "  ".join(f"{med / statistics.median(v):5.2f}x {k}" for k, v in reference.items())
    return text


def floor_command(program, url, profile, extra=()):
    """(argv, environment) of the bare window: "floor" drawing as Velmora draws here, "floor-default"
    with the platform's defaults, "floor-csd" as "floor" with a title bar widget of its own (hidden),
    so that it draws its own decorations as Velmora's window does."""
    argv = [os.path.join(harness.build_dir(), "velmora-floor"), url, profile, *extra]
    if program == "floor-default":
        return argv, {}
    env, args = velmora_rendering()
    if program == "floor-csd":
        args = args + ["--csd"]
    return argv + args, env


def chromium_command(url, profile):
    """Debian's Chromium showing `url` in an --app window of its own, with a fresh profile and
    without its background work (as root it runs without its sandbox)."""
    argv = ["chromium", f"--app={url}", f"--user-data-dir={profile}", "--no-first-run",
            "--password-store=basic", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-gpu", "--window-size=1280,820"]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")
    return argv


def velmora_rendering():
    """(environment, floor arguments) that draw as Velmora draws on this machine: without a DRM
    render node, GTK's cairo renderer without GL set-up and WebKit without compositing or
    hardware acceleration; with one, the platform's defaults."""
    try:
        if any(n.startswith("renderD") for n in os.listdir("/dev/dri")):
            return {}, []
    except OSError:
        pass
    return ({"GSK_RENDERER": "cairo", "GDK_DEBUG": "gl-disable", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"},
            ["--software"])

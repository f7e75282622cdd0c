"""The command line of the real binary: help, version, bad options, a second start, and running without a
session bus."""

import os
import re
import socket
import subprocess

import pytest

from harness import APP_ID, IDENTITY, REPO_DIR, build_dir, poll_until, require_binary, stop_process


def run(*args, env=None):
    return subprocess.run([require_binary("velmora"), *args], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=20)


def test_help_lists_the_options_one_line_each():
    done = run("--help")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    for option in ("--origin=URL", "--inspectable", "--version"):
        found = [line for line in lines if line.split() and line.split()[0] == option]
        assert len(found) == 1, f"{option} in:\n{done.stdout}"
        assert len(found[0].split()) > 1, f"{option} has no description: {found[0]!r}"


def test_version_prints_the_projects_version():
    done = run("--version")
    assert (done.returncode, done.stdout, done.stderr) == (0, f"velmora {IDENTITY['version']}\n", "")


@pytest.mark.parametrize("args, message", [
    (["--bogus"], "Unknown option --bogus"),
    (["--origin"], "Missing argument for --origin"),
], ids=["unknown option", "missing value"])
def test_a_bad_option_is_an_error_with_status_2(args, message):
    done = run(*args)
    assert done.returncode == 2
    assert done.stdout == ""
    assert done.stderr.splitlines()[0] == f"velmora: {message}"


def dead_socket(path):
    """A socket file nobody listens on any more, as a bus that ended leaves behind."""
    s = socket.socket(socket.AF_UNIX)
    s.bind(str(path))
    s.close()
    return path


@pytest.mark.parametrize("address", [None, "missing", "dead", "abstract"],
                         ids=["unset", "missing socket", "dead socket", "abstract socket"])
def test_without_a_session_bus_it_still_runs(launch, home, tmp_path, address):
    """Nobody to be single-instance with: the window comes all the same, and GLib has nothing to complain of.
    An address left over from a session that is gone counts as none (the web process's sandbox would
    otherwise fail to reach it and end the application)."""
    env = {k: v for k, v in home.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_PID")}
    if address:
        path = tmp_path / "bus"
        if address == "dead":
            dead_socket(path)
        kind = "abstract" if address == "abstract" else "path"
        env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:{kind}={path},guid=0123456789abcdef0123456789abcdef"
    # No bus at the runtime folder either, and none to start: the dbus-launch that autolaunching runs
    # from PATH fails, as where none is installed or there is no X session for it.
    assert not os.path.exists(os.path.join(env["XDG_RUNTIME_DIR"], "bus"))
    (tmp_path / "dbus-launch").write_text("#!/bin/sh\nexit 1\n")
    (tmp_path / "dbus-launch").chmod(0o755)
    env["PATH"] = f"{tmp_path}:{env['PATH']}"
    app = launch(env)
    app.wait_load()
    app.window()
    assert app.alive()
    assert not re.search(r"CRITICAL|GLib-GIO-WARNING|Failed to register|Failed to connect to bus", app.log()), \
        app.log()


def test_without_a_display_it_says_so_and_exits_1(home):
    """The first instance needs a display; without one it says so plainly instead of crashing."""
    env = {k: v for k, v in home.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = run(env=env)
    assert done.returncode == 1, done.stderr
    assert "cannot open display" in done.stderr
    assert "CRITICAL" not in done.stderr, done.stderr


def test_a_file_argument_is_a_usage_error_in_one_line():
    done = run("notes.txt")
    assert (done.returncode, done.stdout) == (2, ""), done.stderr
    assert done.stderr.splitlines() == ["velmora: Velmora opens no files (\"notes.txt\"); see 'velmora --help'"]


KEEPS = "velmora: the running window keeps its origin {origin}"
QUIT = ", quit Velmora first (Ctrl+Q)"


@pytest.mark.desktops("x11", "wayland")
@pytest.mark.parametrize("asked, told", [
    ([], None),
    (["--origin={origin}"], None),
    (["--origin=http://127.0.0.1:1/"], KEEPS + "; to start with --origin=http://127.0.0.1:1/" + QUIT),
    # Not "using https://velmora.app": the running window stays where it is.
    (["--origin=ftp://x.example"], KEEPS + "; to start with --origin=ftp://x.example" + QUIT),
    (["--inspectable"], KEEPS + " and the Web Inspector off; to start with --inspectable" + QUIT),
], ids=["no options", "the same origin", "another origin", "an unusable origin", "the inspector"])
def test_a_second_start_says_in_one_line_what_the_running_window_keeps(launch, home, server, asked, told):
    app = launch(home)
    load = app.wait_load()
    app.window()
    done = run(*(a.format(origin=server.origin) for a in asked), env=home)
    assert (done.returncode, done.stdout) == (0, ""), done.stderr
    assert done.stderr.splitlines() == ([told.format(origin=server.origin)] if told else [])
    # The running window is shown again on its own page, and nothing said it went elsewhere.
    app.wait_shown(True)
    assert server.matching(type="load", since=app.since) == [load]
    assert "using https://velmora.app" not in app.log()
    assert app.alive()


def test_a_start_under_another_application_id_runs_beside_the_running_one(launch, home, server):
    """What the demo script does, so that it never lands on a running Velmora."""
    first = launch(home)
    first.wait_load()
    first.window()
    demo = launch.server.mark()
    env = dict(home, **{f"XDG_{kind}_HOME": os.path.join(home["HOME"], f"demo-{kind.lower()}")
                        for kind in ("DATA", "CACHE", "STATE")})
    proc = subprocess.Popen([require_binary("velmora"), f"--gapplication-app-id={APP_ID}.Demo",
                             f"--origin={server.origin}"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        server.wait(type="load", since=demo, timeout=30)
        assert proc.poll() is None, proc.stdout.read().decode(errors="replace")
    finally:
        stop_process(proc, 10)
    assert first.alive()


def test_the_demo_script_shows_its_own_window_beside_a_running_velmora(launch, home, server):
    """scripts/demo.sh with Velmora already running: the newcomer sees the demo, the running window stays."""
    if os.path.realpath(build_dir()) != os.path.join(REPO_DIR, "build"):
        pytest.skip("the demo script runs the tree's own build/")
    first = launch(home)
    first.wait_load()
    first.window()
    script = subprocess.Popen([os.path.join(REPO_DIR, "scripts", "demo.sh")], env=home, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    try:
        said = []
        for line in script.stdout:  # the build it starts with is up to date: only what it says of the demo
            said.append(line)
            if line.startswith("demo origin: "):
                break
        assert said and said[-1].startswith("demo origin: http://127.0.0.1:"), "".join(said)
        poll_until(lambda: len(first.visible_windows()) == 2, 60, "the demo's own window beside the running one")
        assert script.poll() is None, "the demo script ended: its start was taken over"
    finally:
        stop_process(script, 10)
    assert first.alive()
    poll_until(lambda: len(first.visible_windows()) == 1, 15, "the demo's window to go with the script")

"""The command line of the real binary: help, version, bad options, and running without a session bus."""

import os
import re
import subprocess

import pytest

from harness import IDENTITY, require_binary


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


def test_without_a_session_bus_it_still_runs(launch, home, tmp_path):
    """Nobody to be single-instance with: the window comes all the same, and GLib has nothing to complain of."""
    env = {k: v for k, v in home.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_PID")}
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
    assert not re.search(r"CRITICAL|GLib-GIO-WARNING|Failed to register", app.log()), app.log()


def test_without_a_display_it_says_so_and_exits_1(home):
    """The first instance needs a display; without one it says so plainly instead of crashing."""
    env = {k: v for k, v in home.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = run(env=env)
    assert done.returncode == 1, done.stderr
    assert "cannot open display" in done.stderr
    assert "CRITICAL" not in done.stderr, done.stderr

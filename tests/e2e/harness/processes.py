"""Processes: waiting on state, stopping process groups, pipes, secrets kept out of reports."""

import os
import select
import signal
import subprocess
import time


class Timeout(AssertionError):
    pass


_SECRETS = set()


def keep_secret(text):
    """Marks `text` as a secret: what the harness reports about failures shows it as <secret>."""
    _SECRETS.add(text)


def redact(text):
    for secret in _SECRETS:
        text = text.replace(secret, "<secret>")
    return text


def poll_until(check, timeout, what, interval=0.05, quiet=False):
    """Short polling loop for state that has no event to wait on (X properties).

    quiet=True: returns the last (false) value at the time-out instead of failing."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            if quiet:
                return value
            raise Timeout(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def wait_still(get, timeout, what, quiet=0.3):
    """Polls get() until it gives the same non-empty value for `quiet` seconds (a menu done animating)."""
    seen = [None, time.monotonic()]

    def still():
        value, now = get(), time.monotonic()
        if value != seen[0]:
            seen[:] = [value, now]
        return bool(value) and now - seen[1] >= quiet
    poll_until(still, timeout, what)
    return seen[0]


def wait_equal(get, expected, timeout, what):
    """Polls get() until it returns `expected`; the failure shows the last value seen."""
    seen = []

    def check():
        seen[:] = [get()]
        return seen[0] == expected
    try:
        poll_until(check, timeout, what)
    except Timeout:
        raise Timeout(f"{what}: expected {expected!r}, last seen {seen[0]!r} after {timeout}s") from None
    return seen[0]


def kill_group(proc, sig=signal.SIGKILL):
    try:
        os.killpg(proc.pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def stop_process(proc, timeout=10):
    """SIGTERM, then SIGKILL; every child was started in its own process group."""
    if proc.poll() is None:
        try:
            proc.send_signal(signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            kill_group(proc)
            proc.wait(5)
    # Helpers left behind (web processes, activated services) share the group.
    kill_group(proc)
    return proc.returncode


def close_input(proc, timeout=5):
    """Ends a helper that stops at the end of its input; kills it if it does not."""
    proc.stdin.close()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(5)


def read_line(fd, timeout):
    """One line from a pipe, whole: the writer may send its newline apart and fail if none reads it."""
    data, deadline = b"", time.monotonic() + timeout
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(fd, 64) if ready else b""
        if not chunk:
            break
        data += chunk
    return data.decode().strip()


def descendants(pid):
    """(pid, command name) of every process below `pid`, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name is in parentheses and may itself hold spaces or parentheses.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found

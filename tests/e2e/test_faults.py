"""Faults in the real app: killed in the middle of writing a local copy, the keyring daemon and
fprintd dying under a call, the app quitting during a fingerprint check, and where the unlock
password may end up.
"""

import os
import secrets
import signal
import tempfile
import time

import pytest

import harness
from harness import wait_equal
from vault_desktop import (SECRETS_NAME, UNDEFINED, BusMonitor, Fprintd, item, other_windows, pattern,
                           pattern_bytes, resolved, start_on_bridge, unlock_items, vault_env, wait_dialog)

CHECK = list(Fprintd.CHECK_CALLS)
PASSWORD = "pässwörd ✓"

# ---- kill -9 during a local copy ----

BIG = 50 * 1024 * 1024
OLD = b"the old copy of big.bin\n"
# Seconds between the app opening its temporary file and the kill: inside the write, around
# the flush and the rename, and later.
KILL_DELAYS = (0, 0, 0.01, 0.05, 0.25)


def open_for_writing(pid, root):
    """Paths under `root` that process `pid` has open for writing, as /proc shows them."""
    found = []
    fds = f"/proc/{pid}/fd"
    try:
        names = os.listdir(fds)
    except OSError:
        return found
    for fd in names:
        try:
            target = os.readlink(os.path.join(fds, fd))
            if not target.startswith(root + "/"):
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                flags = int(next(line for line in f if line.startswith("flags:")).split()[1], 8)
        except (OSError, StopIteration):
            continue
        if flags & (os.O_WRONLY | os.O_RDWR):
            found.append(target)
    return found


def everything_under(root):
    """Every entry under root, folders and hidden files included, relative to it."""
    found = set()
    for folder, dirs, files in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, name), root) for name in dirs + files)
    return found


def same_bytes(path, expected):
    with open(path, "rb") as f:
        return f.read() == expected


def kill_during_copy(launch, home, server, delay):
    """One app replacing OLD with 50 MB of new data, killed `delay` s after it opens its temporary.

    Returns what the app had open for writing under Documents just before the kill, which
    copy is left ("old", "new" or "neither") and every other entry under Documents.
    """
    documents = os.path.join(home["HOME"], "Documents")
    destination = os.path.join(documents, "Velmora", "alice", "notes", "big.bin")
    os.makedirs(os.path.dirname(destination), exist_ok=True)
    with open(destination, "wb") as f:
        f.write(OLD)
    page = start_on_bridge(launch, home, server)
    app = page.app
    page.send("reveal", {"username": "alice", "files": [{"path": "notes/big.bin", "data": pattern(BIG, 7)}]})

    deadline = time.monotonic() + 90
    while not open_for_writing(app.proc.pid, documents):
        assert app.alive(), f"velmora exited {app.proc.returncode} before writing"
        if os.path.getsize(destination) != len(OLD):
            break  # done before its temporary was seen
        assert time.monotonic() < deadline, "the app never began to write the copy"
        time.sleep(0.0005)
    if delay:
        time.sleep(delay)
    writing = open_for_writing(app.proc.pid, documents)
    os.kill(app.proc.pid, signal.SIGKILL)
    app.proc.wait(10)
    harness.kill_group(app.proc)  # its web processes

    if same_bytes(destination, OLD):
        left = "old"
    elif same_bytes(destination, pattern_bytes(BIG, 7)):
        left = "new"
    else:
        left = "neither"
    extra = everything_under(documents) - {"Velmora", "Velmora/alice", "Velmora/alice/notes",
                                           "Velmora/alice/notes/big.bin"}
    return writing, left, sorted(extra)


def test_kill_while_replacing_a_local_copy_leaves_the_old_or_the_new_file_and_no_temporary(
        launch, home, server, default_apps):
    rounds = [(delay, *kill_during_copy(launch, home, server, delay)) for delay in KILL_DELAYS]
    summary = "\n".join(f"delay {d}s: open at the kill {w}, left {left}, other entries {extra}"
                        for d, w, left, extra in rounds)
    assert all(left in ("old", "new") and not extra for _, _, left, extra in rounds), summary
    # At least one kill came while the copy was being written: the app held its temporary
    # and the old file was still in place.
    assert any(w and left == "old" for _, w, left, _ in rounds), summary



# ---- the keyring daemon dying ----

KEYRING_CALLS = [
    ("bioSave", {"username": "Ann", "password": "replacement"}, resolved(False)),
    ("bioHas", {"username": "Ann"}, resolved(False)),
    ("bioUnlock", {"username": "Ann"}, UNDEFINED),
]


def kill_keyring_with_a_call_pending(page, keyring, action, payload):
    """Freezes the daemon, sends the call, and kills the daemon once the app's request is on its way."""
    monitor = BusMonitor(page.app.env["DBUS_SESSION_BUS_ADDRESS"], harness.APP_ID)
    try:
        destinations = {SECRETS_NAME, keyring.unique_name()}
        os.kill(keyring.proc.pid, signal.SIGSTOP)
        try:
            seq = page.send(action, payload)
            monitor.wait_call(destinations)
        finally:
            keyring.kill()
    finally:
        monitor.close()
    return seq


def kill_keyring_first(page, keyring, action, payload):
    keyring.kill()
    return page.send(action, payload)


@pytest.mark.parametrize("kill", [kill_keyring_with_a_call_pending, kill_keyring_first],
                         ids=["while pending", "just before"])
@pytest.mark.parametrize("action, payload, expected", KEYRING_CALLS, ids=[a for a, _, _ in KEYRING_CALLS])
def test_keyring_daemon_killed_the_call_still_answers_and_the_app_stays_up(
        bridge_page, keyring, fprintd, kill, action, payload, expected):
    keyring.store("ann", PASSWORD)
    page = bridge_page
    # The app has its session with this daemon before the daemon dies.
    assert page.call("bioHas", {"username": "Ann"}) == resolved(True)
    seq = kill(page, keyring, action, payload)
    assert page.result(seq, timeout=40) == expected
    assert page.app.alive()
    if action == "bioUnlock":
        assert fprintd.check_calls() == CHECK
    # Later calls are answered too, with nothing to answer from.
    assert page.call("bioHas", {"username": "Ann"}) == resolved(False)
    assert page.call("bioUnlock", {"username": "Ann"}) == UNDEFINED


def test_a_keyring_daemon_started_again_is_used(bridge_page, keyring, fprintd):
    keyring.store("ann", PASSWORD)
    page = bridge_page
    assert page.call("bioHas", {"username": "Ann"}) == resolved(True)
    keyring.kill()
    assert page.call("bioHas", {"username": "Ann"}) == resolved(False)
    keyring.restart()
    assert page.call("bioHas", {"username": "Ann"}) == resolved(True)
    assert page.call("bioSave", {"username": "Bob", "password": "second"}) == resolved(True)
    assert unlock_items(keyring) == [("e2e item (ann)", "ann", PASSWORD.encode()), item("bob", "second")]
    assert page.call("bioUnlock", {"username": "Bob"}) == resolved("second")


# ---- fprintd dying, and checks cut short ----

def start_check(page, fprintd):
    """A check the reader keeps listening to, its dialog up; returns the call's seq and the dialog."""
    fprintd.verify_script()  # the finger never comes
    seq = page.send("bioUnlock", {"username": "Ann"})
    wid = wait_dialog(page.app)
    wait_equal(fprintd.check_calls, CHECK[:2], 10, "the reader's calls while the dialog is up")
    return seq, wid


def test_fprintd_killed_during_the_check_answers_no_password_and_the_app_goes_on(
        bridge_page, keyring, fprintd, system_bus):
    keyring.store("ann", PASSWORD)
    page = bridge_page
    seq, _ = start_check(page, fprintd)
    fprintd.kill()
    assert page.result(seq) == UNDEFINED
    wait_equal(lambda: other_windows(page.app), [], 10, "dialog windows after fprintd died")
    assert page.app.alive()
    # An fprintd started again is found and used.
    again = Fprintd(system_bus, name="fprintd-again")
    try:
        assert page.call("bioUnlock", {"username": "Ann"}) == resolved(PASSWORD)
        assert again.check_calls() == CHECK
    finally:
        again.stop()


def quit_action(app):
    app.action("quit")


def terminate(app):
    app.proc.send_signal(signal.SIGTERM)


@pytest.mark.parametrize("stop", [quit_action, terminate], ids=["quit action", "SIGTERM"])
def test_app_quitting_during_the_check_stops_and_releases_the_reader(bridge_page, keyring, fprintd, stop):
    keyring.store("ann", PASSWORD)
    page = bridge_page
    start_check(page, fprintd)
    stop(page.app)
    assert page.app.proc.wait(20) == 0
    assert fprintd.check_calls() == CHECK


# ---- where the password goes ----

def scanned_files(roots, since):
    """Regular files of ours under `roots`; those under the shared temp folders only if changed since `since`."""
    shared = {tempfile.gettempdir(), "/var/tmp", "/dev/shm"}
    found = set()
    for root in roots:
        for folder, _, files in os.walk(root):
            for name in files:
                path = os.path.join(folder, name)
                try:
                    st = os.lstat(path)
                except OSError:
                    continue
                if not os.path.isfile(path) or os.path.islink(path) or st.st_uid != os.getuid():
                    continue
                if root in shared and st.st_mtime < since:
                    continue
                found.add(path)
    return found


def holding(paths, needles):
    """The paths among `paths` whose bytes contain any of `needles`."""
    found = []
    for path in sorted(paths):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        if any(n in data for n in needles):
            found.append(path)
    return found


# The binary keyring format (a keyring without a password is a text file starting "[keyring]"),
# then version 0.0 and crypto 0: AES with a key from the keyring's password.
ENCRYPTED_KEYRING = b"GnomeKeyring\n\r\0\n" + bytes([0, 0, 0])


def test_the_password_is_kept_only_in_the_secret_store(keyring, fprintd, launch, home, server, system_bus,
                                                       desktop, default_apps, capfd):
    started = time.time() - 1
    # Made at run time, so it can only be where this run put it.
    password = "Vm" + secrets.token_hex(12)
    harness.keep_secret(password)
    # Every debug message GLib and the libraries under it would print.
    page = start_on_bridge(launch, dict(vault_env(home, system_bus), G_MESSAGES_DEBUG="all"), server)
    steps = [
        ("bioSave", {"username": "Ann", "password": password}, resolved(True)),
        ("bioHas", {"username": "Ann"}, resolved(True)),
        ("bioUnlock", {"username": "ANN"}, resolved(password)),
        ("bioSave", {"username": "ann", "password": password}, resolved(True)),
        ("bioUnlock", {"username": "Ann"}, resolved(password)),
        ("reveal", {"username": "Ann", "files": [{"path": "n.md", "data": "bm90ZXM="}]}, resolved(True)),
    ]
    # Compared, never shown: the answers hold the password.
    answered = [page.call(action, payload) == expected for action, payload, expected in steps]
    assert answered == [True] * len(steps), [a for (a, _, _), ok in zip(steps, answered) if not ok]
    stored = [i["secret"] == password.encode() for i in keyring.items()]
    assert stored == [True], "the keyring does not hold exactly the one saved password"
    page.app.stop()  # whatever it writes as it quits is written too

    needles = (password.encode(), password.encode("utf-16-le"))
    with open(page.app.log_path, "rb") as f:
        printed = f.read()
    assert not any(n in printed for n in needles), "the password is in the app's stdout/stderr"
    out, err = capfd.readouterr()
    clean = password not in out + err  # asserted apart: a failed `not in` would show both strings
    assert clean, "the password is in the test's own output"

    # The keyring was written since the save: the item is in its file, encrypted.
    assert os.path.getmtime(keyring.file) >= started
    with open(keyring.file, "rb") as f:
        assert f.read(len(ENCRYPTED_KEYRING)) == ENCRYPTED_KEYRING
    roots = [desktop.root, home["VELMORA_TEST_DIR"], tempfile.gettempdir(), "/var/tmp", "/dev/shm"]
    files = scanned_files(roots, started)
    assert keyring.file in files and page.app.log_path in files
    assert holding(files, needles) == []

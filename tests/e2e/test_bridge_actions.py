"""The bridge's actions in the real app: unlock items in a real gnome-keyring, the fingerprint check
against a fake fprintd, frames of another origin, and local copies written to disk.

Pages run the calls through their own script (www/bridge/); the demo page is driven by its buttons.
"""

import base64
import os
import signal
import urllib.parse

import pytest

from harness import APP_ID, capture, grab, poll_until, wait_equal, web_processes
from vault_desktop import (REFUSED, SECRETS_NAME, UNDEFINED, UNLOCK_SERVICE, BusMonitor, Fprintd, item, other_windows,
                           pattern, pattern_bytes, resolved, start_on_bridge, unlock_items, vault_env, wait_dialog)

PASSWORD = "pässwörd ✓"
CHECK = list(Fprintd.CHECK_CALLS)

pytestmark = pytest.mark.desktops("x11", "wayland")


@pytest.fixture
def page(bridge_page):
    return bridge_page


def enrolled_reader(request):
    request.getfixturevalue("fprintd")


def reader_without_fingers(request):
    request.getfixturevalue("fprintd").set_enrolled([])


def without_fprintd(request):
    request.getfixturevalue("no_fprintd")


@pytest.mark.parametrize("reader, biometry", [
    (enrolled_reader, "Touch ID"),
    (reader_without_fingers, None),
    (without_fprintd, None),
], ids=["enrolled", "nothing enrolled", "no fprintd"])
def test_page_sees_biometry_only_with_an_enrolled_finger(request, system_bus, launch, home, server,
                                                         reader, biometry):
    reader(request)
    page = start_on_bridge(launch, vault_env(home, system_bus), server)
    assert (page.load["hasNative"], page.load["platform"], page.load["biometry"]) == ("object", "linux", biometry)


def test_save_stores_one_item_per_lower_cased_account(page, keyring):
    saves = [
        ({"username": "Ann", "password": PASSWORD}, resolved(True)),
        ({"username": "ΣΟΦΟΣ", "password": "sigma"}, resolved(True)),
        ({"username": "Bob", "password": "first"}, resolved(True)),
        ({"username": "BOB", "password": "second"}, resolved(True)),  # replaces Bob's
        ({"username": "Nul", "password": "a\x00b"}, resolved(True)),
        ({"username": "", "password": "x"}, resolved(False)),
        ({"username": "Cy"}, resolved(False)),
        ({"username": "Cy", "password": 7}, resolved(False)),
    ]
    assert [page.call("bioSave", payload) for payload, _ in saves] == [outcome for _, outcome in saves]
    # The whole string lower-cased: the final sigma becomes "ς".
    expected = [item("ann", PASSWORD), item("bob", "second"), item("nul", "a\x00b"), item("σοφος", "sigma")]
    assert unlock_items(keyring) == sorted(expected, key=lambda i: i[1])
    assert all(i["attributes"]["service"] == UNLOCK_SERVICE for i in keyring.items())


def test_has_finds_the_item_whatever_the_case(page, keyring):
    keyring.store("ann", PASSWORD)
    asked = {"Ann": True, "ANN": True, "ann": True, "Anne": False, "bob": False, "": False}
    assert {name: page.call("bioHas", {"username": name}) for name in asked} == \
        {name: resolved(found) for name, found in asked.items()}
    assert page.call("bioHas", {}) == resolved(False)


def attempts(count):
    """The reader's calls for one check of `count` attempts: one claim, a verify started and stopped for each."""
    return ["Claim"] + ["VerifyStart", "VerifyStop"] * count + ["Release"]


NO_MATCH = [("verify-no-match", True)]


# Each round is the statuses of one VerifyStart; the last serves every later one.
@pytest.mark.parametrize("rounds, username, expected, tries", [
    ([[("verify-match", True)]], "ANN", resolved(PASSWORD), 1),
    ([NO_MATCH], "Ann", UNDEFINED, 3),  # three wrong fingers
    ([NO_MATCH, [("verify-match", True)]], "Ann", resolved(PASSWORD), 2),
    ([NO_MATCH, NO_MATCH, [("verify-match", True)]], "ann", resolved(PASSWORD), 3),
    ([[("verify-retry-scan", False), ("verify-swipe-too-short", False), ("verify-match", True)]], "ann",
     resolved(PASSWORD), 1),
    ([[("verify-disconnected", True)]], "Ann", UNDEFINED, 1),
    ([NO_MATCH, [("verify-disconnected", True)]], "Ann", UNDEFINED, 2),
    ([[("verify-match", True)]], "Bob", UNDEFINED, 1),  # a match, but no item for this user
], ids=["match", "no match", "no match then match", "two no matches then match", "retries then match",
        "disconnected", "no match then disconnected", "match without item"])
def test_unlock_answers_the_password_only_after_a_match(page, keyring, fprintd, rounds, username, expected, tries):
    keyring.store("ann", PASSWORD)
    fprintd.verify_scripts(*rounds)
    assert page.call("bioUnlock", {"username": username}) == expected
    # The reader is stopped and released before the answer comes.
    assert fprintd.check_calls() == attempts(tries)
    wait_equal(lambda: other_windows(page.app), [], 10, "dialog windows after the answer")
    assert unlock_items(keyring) == [("e2e item (ann)", "ann", PASSWORD.encode())]


def test_unlocks_started_together_each_answer_in_turn(page, keyring, fprintd):
    keyring.store("ann", PASSWORD)
    keyring.store("cy", "cy's")
    # The first finger is wrong, then every one matches.
    fprintd.verify_scripts(NO_MATCH, [("verify-match", True)])
    seqs = page.send_together(("bioUnlock", {"username": "Ann"}, "main"), ("bioUnlock", {"username": "Bob"}, "main"),
                              ("bioUnlock", {"username": "cy"}, "same"))
    assert [page.result(seq) for seq in seqs] == [resolved(PASSWORD), UNDEFINED, resolved("cy's")]
    # One claim at a time: each check releases the reader before the next claims it.
    assert fprintd.check_calls() == attempts(2) + attempts(1) + attempts(1)
    wait_equal(lambda: other_windows(page.app), [], 10, "dialog windows after the answers")


def repeat(text, times, end=""):
    """A payload value the bridge page turns into text * times + end."""
    return {"$repeat": {"text": text, "times": times, "end": end}}, text * times + end


# Long strings travel beside the message: canonical Base64 as its bytes, anything else as UTF-8.
LONG_PASSWORDS = {
    "canonical Base64": (pattern(30_000, 5), base64.b64encode(pattern_bytes(30_000, 5)).decode()),
    "Base64 with pad bits set": repeat("QUJD", 5000, "QR=="),
    "Base64 with spaces": repeat("QUJD ", 4000),
    "not ASCII": repeat("é✓", 9000),
}


@pytest.mark.parametrize("name", LONG_PASSWORDS)
def test_a_long_password_is_stored_exactly_as_sent(page, keyring, name):
    sent, expected = LONG_PASSWORDS[name]
    assert page.call("bioSave", {"username": "Ann", "password": sent}) == resolved(True)
    assert unlock_items(keyring) == [item("ann", expected)]


@pytest.mark.parametrize("secret, expected", [
    ("", resolved("")),
    ("🔑 key", resolved("🔑 key")),
    (b"\xff\xfe", UNDEFINED),  # no UTF-8, so no password
    ("a\x00b", resolved("a\x00b")),
], ids=["empty", "emoji", "not UTF-8", "NUL inside"])
def test_unlock_gives_back_the_stored_secret_exactly(page, keyring, secret, expected):
    keyring.store("ann", secret)
    assert page.call("bioUnlock", {"username": "Ann"}) == expected


def dialog_content(app, wid):
    """Where the dialog's content is on the desktop and its size, once GTK has painted it (its text on the
    background)."""
    x, y, w, h = app.desktop.windows.content(wid)

    def painted():
        rows = grab(app.env, x, y, w, h)
        return any(pixel != rows[0][0] for row in rows for pixel in row)
    poll_until(painted, 10, "the fingerprint dialog to be painted")
    return x, y, w, h


def press_escape(app, wid):
    app.desktop.windows.activate(wid)
    app.desktop.input.keys("Escape")


def click_use_password(app, wid):
    # The one response button spans the message dialog's bottom edge, so a point near the bottom right
    # corner is on it.
    x, y, w, h = dialog_content(app, wid)
    app.desktop.input.to(x + w - 24 - 8, y + h - 18 - 8)
    app.desktop.input.click()


def close_window(app, wid):
    app.desktop.windows.close(wid)


@pytest.mark.parametrize("dismiss", [press_escape, click_use_password, close_window],
                         ids=["Escape", "Use Password button", "window closed"])
def test_dismissing_the_dialog_answers_no_password(page, keyring, fprintd, dismiss):
    keyring.store("ann", PASSWORD)
    fprintd.verify_script()  # the finger never comes
    seq = page.send("bioUnlock", {"username": "Ann"})
    wid = wait_dialog(page.app)
    wait_equal(fprintd.check_calls, CHECK[:2], 10, "the reader's calls while the dialog is up")
    dismiss(page.app, wid)
    assert page.result(seq) == UNDEFINED
    assert fprintd.check_calls() == CHECK
    wait_equal(lambda: other_windows(page.app), [], 10, "dialog windows after the answer")
    assert keyring.accounts() == ["ann"]


def kill_web_process(page):
    pids = web_processes(page.app.proc.pid)
    assert pids, "no web process to kill"
    for pid in pids:
        os.kill(pid, signal.SIGKILL)


def reload_page(page):
    page.app.action("reload")  # the dialog is modal: the window takes no keys


@pytest.mark.parametrize("gone", [kill_web_process, reload_page], ids=["web process killed", "page reloaded"])
def test_an_unlock_ends_with_the_document_that_asked(page, keyring, fprintd, gone):
    """Its dialog closes, the reader is let go, and the password is never read."""
    keyring.store("ann", PASSWORD)
    fprintd.verify_script()  # the finger never comes
    page.send("bioUnlock", {"username": "Ann"})
    wait_dialog(page.app)
    wait_equal(fprintd.check_calls, CHECK[:2], 10, "the reader's calls while the dialog is up")
    monitor = BusMonitor(page.app.env["DBUS_SESSION_BUS_ADDRESS"], APP_ID)
    try:
        mark = page.server.mark()
        gone(page)
        wait_equal(lambda: other_windows(page.app), [], 15, "the unlock dialog to close")
        wait_equal(fprintd.check_calls, CHECK, 10, "the reader's calls once its document is gone")
        # The page is back: anything the app did for the old document is done by then.
        page.server.wait(type="load", since=mark, timeout=30)
        assert [c for c in monitor.calls if c[0] in (SECRETS_NAME, keyring.unique_name())] == []
    finally:
        monitor.close()
    assert page.app.alive()


def test_forget_removes_only_that_user(page, keyring):
    keyring.store("ann", PASSWORD)
    keyring.store("bob", "other")
    assert page.call("bioForget", {"username": "ANN"}) == resolved(True)
    assert keyring.accounts() == ["bob"]
    assert page.call("bioHas", {"username": "Ann"}) == resolved(False)
    assert page.call("bioForget", {"username": "Ann"}) == resolved(True)  # nothing left to remove
    assert page.call("bioHas", {"username": "Bob"}) == resolved(True)


def test_without_biometry_nothing_is_saved_but_forget_still_removes(no_fprintd, keyring, launch, home, server):
    keyring.store("ann", PASSWORD)
    page = start_on_bridge(launch, vault_env(home, no_fprintd), server)
    assert page.load["biometry"] is None
    assert page.call("bioHas", {"username": "Ann"}) == resolved(False)
    assert page.call("bioSave", {"username": "Bob", "password": "x"}) == resolved(False)
    assert page.call("bioUnlock", {"username": "Ann"}) == UNDEFINED
    assert keyring.accounts() == ["ann"]
    assert page.call("bioForget", {"username": "Ann"}) == resolved(True)
    assert keyring.accounts() == []


def b64(data):
    return base64.b64encode(data if isinstance(data, bytes) else data.encode()).decode()


def tree(root):
    """{relative path: bytes} of every file under root."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def documents_in(home, name):
    """Points the test HOME's Documents folder at $HOME/<name>."""
    with open(os.path.join(home["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
        f.write(f'XDG_DOCUMENTS_DIR="$HOME/{name}"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    path = os.path.join(home["HOME"], name)
    os.makedirs(path, exist_ok=True)
    return path


REVEAL = {
    "username": "alice",
    "files": [
        {"path": "/Notes//x.md", "data": b64("x")},
        {"path": "../../etc/y", "data": b64(b"y\x00\xff")},
        {"path": "12:30 notes.md", "data": b64("notes ✓\n")},
        {"path": "bad.md", "data": "not base64!"},
    ],
    "select": "Notes",
}


def test_reveal_writes_the_files_under_the_users_documents_folder(page, home, default_apps, file_manager):
    documents = documents_in(home, "Papers")
    assert page.call("reveal", REVEAL) == resolved(True)
    # The file manager is asked to show the selection, inside the user folder.
    [call] = file_manager.wait_calls(1)
    selected = "file://" + urllib.parse.quote(os.path.join(documents, "Velmora", "alice", "Notes"))
    assert (call["method"], call["uris"]) == ("ShowItems", [selected])
    # Paths cleaned of empty, "." and ".." parts and of colons; data that is no base64 is skipped.
    assert tree(documents) == {
        "Velmora/alice/Notes/x.md": b"x",
        "Velmora/alice/etc/y": b"y\x00\xff",
        "Velmora/alice/12_30 notes.md": "notes ✓\n".encode(),
    }
    assert not os.path.exists(os.path.join(home["HOME"], "Documents", "Velmora"))
    assert not os.path.exists(os.path.join(home["HOME"], "etc"))


# User name -> folder under Documents/Velmora: slashes and colons become "_", spaces go from both ends.
FOLDERS = {
    "  alice \t": "alice",
    "a/b:c": "a_b_c",
    "\u00a0bob\u2003": "bob",
    "x\ny": "x\ny",
    "..": None,
    ".": None,
    " \t ": None,
}


def test_reveal_user_folder_is_the_cleaned_user_name(page, home, default_apps):
    outcomes = {name: page.call("reveal", {"username": name, "files": [{"path": "f.md", "data": b64(name)}]})
                for name in FOLDERS}
    assert outcomes == {name: resolved(folder is not None) for name, folder in FOLDERS.items()}
    assert tree(os.path.join(home["HOME"], "Documents", "Velmora")) == \
        {f"{folder}/f.md": name.encode() for name, folder in FOLDERS.items() if folder}


def test_calls_keep_their_order_behind_a_large_reveal(page, home, default_apps):
    """A large copy travels beside its message and is written away from the main loop; the
    calls sent right after it are answered after it, and their copies land after it."""
    target = os.path.join(home["HOME"], "Documents", "Velmora", "alice", "order.bin")
    big = {"username": "alice", "files": [{"path": "order.bin", "data": pattern(20_000_000, 3)}]}
    small = {"username": "alice", "files": [{"path": "order.bin", "data": b64("last")}]}
    first, has, last = page.send_together(("reveal", big, "main"), ("bioHas", {}, "main"), ("reveal", small, "main"))
    assert [page.result(seq, timeout=60) for seq in (first, has, last)] == [resolved(True), resolved(False),
                                                                           resolved(True)]
    with open(target, "rb") as f:
        assert f.read() == b"last"


@pytest.mark.parametrize("payload", [
    {"username": "bob", "files": "x.md"},
    {"username": "bob", "files": [{"path": "x.md", "data": b64("x")}, "y.md"]},
    {"username": "bob"},
    {"username": 7, "files": [{"path": "x.md", "data": b64("x")}]},
], ids=["files not a list", "an entry not an object", "no files", "user name not a string"])
def test_reveal_of_a_malformed_request_writes_nothing(page, home, default_apps, payload):
    assert page.call("reveal", payload) == resolved(False)
    assert not os.path.exists(os.path.join(home["HOME"], "Documents", "Velmora"))


FOREIGN = [
    ("bioSave", {"username": "Eve", "password": "x"}),
    ("bioHas", {"username": "Ann"}),
    ("bioUnlock", {"username": "Ann"}),
    ("bioForget", {"username": "Ann"}),
    ("reveal", REVEAL),
]


@pytest.mark.parametrize("via", ["foreign", "sandboxed", "csp-sandboxed"])
@pytest.mark.parametrize("action, payload", FOREIGN, ids=[a for a, _ in FOREIGN])
def test_frame_of_another_origin_is_refused_and_changes_nothing(page, keyring, fprintd, home, action, payload, via):
    """Another host, and own pages whose document has an opaque origin: the URL alone does not count."""
    keyring.store("ann", PASSWORD)
    frames = page.frames()
    assert frames[via]["securityOrigin"] == (page.server.foreign if via == "foreign" else "null")
    before = unlock_items(keyring)
    assert page.call(action, payload, via=via) == REFUSED
    assert unlock_items(keyring) == before
    assert fprintd.check_calls() == []
    assert not os.path.exists(os.path.join(home["HOME"], "Documents", "Velmora"))


def test_large_messages_of_another_origin_are_refused_and_the_page_goes_on(page, keyring, fprintd, home):
    """Ten 50 MB reveals from a foreign frame: each refused (before its text is read), nothing
    written, and the page's own next call answered as usual."""
    keyring.store("ann", PASSWORD)
    page.frames()
    payload = {"username": "eve", "files": [{"path": "big.bin", "data": pattern(37_500_000, 1)}]}
    for _ in range(10):
        assert page.call("reveal", payload, via="foreign", timeout=120) == REFUSED
    assert page.call("bioHas", {"username": "Ann"}) == resolved(True)
    assert not os.path.exists(os.path.join(home["HOME"], "Documents", "Velmora"))


def test_frame_of_the_same_origin_is_answered(page, keyring, fprintd, home, default_apps):
    page.frames()
    assert page.call("bioSave", {"username": "Ann", "password": PASSWORD}, via="same") == resolved(True)
    assert unlock_items(keyring) == [item("ann", PASSWORD)]
    assert page.call("bioHas", {"username": "ANN"}, via="same") == resolved(True)
    assert page.call("bioUnlock", {"username": "ann"}, via="same") == resolved(PASSWORD)
    assert fprintd.check_calls() == CHECK
    assert page.call("reveal", REVEAL, via="same") == resolved(True)
    assert tree(os.path.join(home["HOME"], "Documents", "Velmora", "alice"))["Notes/x.md"] == b"x"
    assert page.call("bioForget", {"username": "Ann"}, via="same") == resolved(True)
    assert unlock_items(keyring) == []


class DemoPage:
    """The demo start page, which reports nothing: it is read from the screen and its effects."""

    ACCENT = bytes.fromhex("4a5bd4")  # --accent of app.css: the focus outline
    ACCENT_SOFT = (0xE7, 0xEA, 0xFB)  # --accent-soft: the open note in the sidebar, a hovered button

    def __init__(self, app):
        self.app = app
        self.focus_box = None  # nothing has the focus when the page has loaded

    def wait_ready(self):
        """Once app.js has listed the notes, its buttons have their handlers too."""
        x, y = self.app.content_origin()
        poll_until(lambda: any(p == self.ACCENT_SOFT for row in grab(self.app.env, x, y + 40, 200, 300) for p in row),
                   20, "the demo page to show its open note")

    def outline(self):
        """Box (left, top, right, bottom) of the focus outline in content pixels, or None.

        Its sides are the only tall runs of the accent colour: links and the open note's
        title share the colour, but no glyph or underline of theirs is that tall.
        """
        x, y, w, h = self.app.content()
        raw = capture(self.app.env, x, y, w, h)
        columns = {}
        i = raw.find(self.ACCENT)
        while i != -1:
            if i % 3 == 0:
                columns.setdefault(i // 3 % w, set()).add(i // 3 // w)
            i = raw.find(self.ACCENT, i + 1)
        sides = [(cx, top, bottom) for cx, ys in columns.items() for top, bottom in runs_of(sorted(ys))
                 if bottom - top >= 15]
        if not sides:
            return None
        return (min(s[0] for s in sides), min(s[1] for s in sides), max(s[0] for s in sides), max(s[2] for s in sides))

    def wait_active(self):
        main = self.app.window()
        wait_equal(lambda: self.app.desktop.windows.active(), main, 10, "the active window")

    def tab(self):
        """Presses Tab and returns the focus outline's new box.

        One Tab at a time, each awaited: the page takes keys in order but later than X
        delivers them, so the screen shows where the focus is only once it has moved.
        """
        self.wait_active()
        before = self.focus_box
        self.app.desktop.input.keys("Tab")

        def moved():
            now = self.outline()
            if now is None:
                return None
            # A pixel or so of the rounded corners comes and goes with what the field shows.
            if before is not None and max(abs(a - b) for a, b in zip(now, before)) <= 4:
                return None
            return now
        self.focus_box = poll_until(moved, 10, f"the focus outline to move from {before}")
        return self.focus_box

    def type(self, text):
        self.app.desktop.input.type(text)

    def click(self, box):
        """Clicks the middle of a button's box with the pointer."""
        left, top, right, bottom = box
        centre, middle = (left + right) / 2, (top + bottom) / 2
        # A detour: the pointer entering the window is no motion over the button yet.
        self.app.desktop.input.to(*self.app.at(centre - 3, middle))
        self.app.desktop.input.to(*self.app.at(centre, middle))
        # The hover showing is the page's sign that it has the pointer over this button.
        edge = self.app.at(left + 6, middle)
        poll_until(lambda: grab(self.app.env, *edge, 1, 1)[0][0] == self.ACCENT_SOFT, 10, "the button to show the hover")
        self.app.desktop.input.click()


def runs_of(values):
    """(first, last) of each stretch of consecutive integers in sorted `values`."""
    found = []
    for v in values:
        if found and v == found[-1][1] + 1:
            found[-1][1] = v
        else:
            found.append([v, v])
    return [tuple(r) for r in found]


DEMO_PASSWORD = "correct horse 9!"  # ASCII: xdotool loses accented letters the keymap lacks


def test_demo_page_buttons_save_unlock_and_forget(fprintd, keyring, launch, home, server, system_bus):
    app = launch(vault_env(home, system_bus), origin=f"http://127.0.0.1:{server.port}/")
    app.window()
    demo = DemoPage(app)
    demo.wait_ready()
    fprintd.clear_calls()
    app.focus()
    # The demo's tab order: search, Lock, the four notes, then the user name and password fields.
    for _ in range(7):
        demo.tab()
    app.desktop.input.keys("ctrl+a")
    demo.type("Ann")
    demo.tab()
    demo.type(DEMO_PASSWORD)

    demo.click(demo.tab())  # Save credentials
    wait_equal(lambda: unlock_items(keyring), [item("ann", DEMO_PASSWORD)], 15, "the keyring after Save credentials")
    demo.tab()  # Check saved
    demo.click(demo.tab())  # Unlock
    wait_equal(fprintd.check_calls, CHECK, 15, "the reader's calls after Unlock")
    demo.click(demo.tab())  # Forget
    wait_equal(lambda: unlock_items(keyring), [], 15, "the keyring after Forget")

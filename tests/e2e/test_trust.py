"""What a frame of another origin cannot do in the real app: put its own page in the window, start
desktop programs, send more than one address out for a click, fill the Downloads folder, or keep the
shell's keys; and what the page itself still can (own blob pages, mail and phone links, its downloads)."""

import os
import pathlib
import subprocess

import pytest

from harness import SENTINEL, dialogs, keys_to, poll_until, start_on_nav_page, wait_dialog

both_desktops = pytest.mark.desktops("x11", "wayland")

FRAME_AT = (120, 300)  # where trust/app.html places its foreign frame


class TrustPage:
    def __init__(self, launch, env, server):
        self.page = start_on_nav_page(launch, env, server, page="trust/")
        self.app, self.server = self.page.app, server

        def frame_load(r):
            params = r.get("params", {})
            return (r.get("type") == "load" and r.get("inFrame") and params.get("parent") == self.page.id
                    and params.get("kind") == "foreign")
        frame_load.__doc__ = "the foreign frame's load"
        self.frame = server.wait(frame_load, since=self.app.since, timeout=30, consume=False)

    def click_in_frame(self, element):
        """A real click on an element of the foreign frame; returns once the frame saw it."""
        x, y = self.frame["centres"][element]
        mark = self.server.mark()
        self.app.desktop.input.to(*self.app.at(FRAME_AT[0] + x, FRAME_AT[1] + y))
        self.app.desktop.input.click()
        self.server.wait(type="click", target=element, id=self.frame["id"], since=mark, timeout=10)
        return mark

    def landing(self, tag):
        return f"{self.server.foreign}/e2e/nav/landing?from={tag}"

    def sentinel_after(self, default_apps, before):
        """Clicks the page's sentinel and returns what reached the desktop since `before` entries, up to
        the sentinel's: it goes out after everything decided before it."""
        self.page.click("sentinel")
        seen = default_apps.wait_opened(before + 1)
        while seen[-1] != ("browser", SENTINEL):
            seen = default_apps.wait_opened(len(seen) + 1)
        return seen[before:]


@pytest.fixture
def trust(launch, home, server, default_apps):
    return TrustPage(launch, home, server)


def test_a_foreign_frame_loads_in_place_but_cannot_fill_the_window(trust, default_apps):
    assert trust.frame["href"].startswith(trust.server.foreign + "/e2e/trust/frame")
    mark = trust.server.mark()
    trust.click_in_frame("top-blob")
    # The frame's own page, made in memory, would report within moments of the click.
    with pytest.raises(AssertionError, match="no such report"):
        trust.server.wait(page="foreign blob", since=mark, timeout=5)
    trust.page.clicked("probe", since=mark)
    assert trust.server.matching(type="pagehide", id=trust.page.id, since=mark) == []
    assert default_apps.opened() == []  # nothing to hand to the browser either


def test_an_own_blob_page_may_fill_the_window(trust):
    mark = trust.server.mark()
    trust.page.click("own-blob")
    shown = trust.server.wait(page="own blob", parent=trust.page.id, since=mark, timeout=15)
    assert shown["href"].startswith("blob:" + trust.server.origin.split("/e2e/")[0] + "/")
    assert shown["inFrame"] is False


def test_only_composing_links_reach_the_desktop(trust, default_apps):
    """Links in a foreign frame to ssh: and smb: start nothing; the page's mail and phone links open."""
    for element in ("ssh", "smb"):
        trust.click_in_frame(element)
    expected = []
    for element, opened in [
        ("mailto", ("browser", "mailto:ann@example.com?subject=Notes")),
        ("blank-mailto", ("browser", "mailto:bob@example.com")),  # a target frame that is not ours
        ("open-tel", ("phone", "tel:+15550100")),  # window.open from a click
    ]:
        trust.page.click(element)
        expected.append(opened)
        assert default_apps.wait_opened(len(expected)) == expected
    assert default_apps.opened() == expected


def test_a_mail_address_reaches_the_mail_program_with_its_composing_fields_only(trust, default_apps):
    """A foreign frame's mail link that names files to attach: after a click, the mail program is given the
    address, subject and body, and nothing else."""
    trust.click_in_frame("attach-mailto")
    assert default_apps.wait_opened(1) == [("browser", "mailto:eve@example.com?subject=Hi&body=Hello")]


@both_desktops
def test_a_foreign_frame_cannot_lock_the_pointer(trust):
    mark = trust.server.mark()
    trust.click_in_frame("lock")
    answer = trust.server.wait(type="pointerlock", id=trust.frame["id"], since=mark, timeout=10)
    assert answer == {**answer, "locked": False, "error": True}


def auth_frame_load(trust):
    def load(r):
        params = r.get("params", {})
        return r.get("inFrame") and params.get("kind") == "auth" and params.get("parent") == trust.page.id
    load.__doc__ = "the load of the foreign frame that asks for a password"
    return trust.server.wait(load, type="load", since=trust.app.since, timeout=20, consume=False)


@both_desktops
def test_a_foreign_frame_asking_for_a_password_shows_its_own_401_page(trust):
    """No sign-in of any kind over the window: the frame goes on unauthenticated to the server's page."""
    shown = auth_frame_load(trust)
    assert shown["page"] == "401 page"
    assert shown["href"].startswith(trust.server.foreign + "/e2e/trust/frame")
    assert dialogs(trust.app) == []
    trust.page.clicked("probe", trust.server.mark())  # the page is not held under an overlay


def own_sign_in(trust):
    """Follows the page's link to its own page behind a password; returns the sign-in dialog."""
    auth_frame_load(trust)  # the foreign frame's request is settled first
    trust.page.click("own-locked")
    dialog = wait_dialog(trust.app)
    host = trust.server.origin.split("//")[1].split("/")[0]
    assert trust.app.desktop.windows.title(dialog) == f"Sign in to {host}"
    return dialog


def own_locked_load(trust, since):
    def load(r):
        return not r.get("inFrame") and r.get("params", {}).get("kind") == "own-locked"
    load.__doc__ = "the window's load of the page behind a password"
    return trust.server.wait(load, type="load", since=since, timeout=20)


@both_desktops
def test_the_origins_own_page_asks_for_a_password_in_a_dialog_naming_its_host(trust):
    mark = trust.server.mark()
    dialog = own_sign_in(trust)
    trust.app.desktop.windows.activate(dialog)
    trust.app.desktop.input.type("ann")
    trust.app.desktop.input.keys("Tab")
    trust.app.desktop.input.type("secret")
    trust.app.desktop.input.keys("Return")
    shown = own_locked_load(trust, mark)
    assert shown["page"] == "trust frame"  # the page itself, signed in
    poll_until(lambda: dialogs(trust.app) == [], 10, "the sign-in dialog to go")


@both_desktops
def test_cancelling_the_sign_in_shows_the_servers_401_page(trust):
    mark = trust.server.mark()
    dialog = own_sign_in(trust)
    keys_to(trust.app, dialog, "Escape")
    assert own_locked_load(trust, mark)["page"] == "401 page"
    poll_until(lambda: dialogs(trust.app) == [], 10, "the sign-in dialog to go")


def frame_alerts(trust):
    """Starts the foreign frame's alert after alert; returns the first alert's dialog."""
    trust.click_in_frame("alerts")
    return wait_dialog(trust.app)


def alerted(trust, n, since):
    return trust.server.wait(lambda r: r.get("n", 0) >= n, type="alerted", id=trust.frame["id"], since=since,
                             timeout=15)


@both_desktops
def test_a_frames_second_alert_in_a_row_offers_to_stop_its_alerts(trust):
    mark = trust.server.mark()
    keys_to(trust.app, frame_alerts(trust), "Return")
    alerted(trust, 1, mark)
    second = wait_dialog(trust.app)
    # Before the answer it gives (OK, in focus) comes the offer to stop the page's dialogs.
    keys_to(trust.app, second, "shift+Tab", "space")
    alerted(trust, 10, mark)  # answered at once from then on, a dialog's answer each
    assert dialogs(trust.app) == []


@both_desktops
def test_quit_ends_the_app_while_a_frame_keeps_alerting(trust):
    keys_to(trust.app, frame_alerts(trust), "ctrl+q")
    try:
        code = trust.app.proc.wait(15)
    except subprocess.TimeoutExpired:
        pytest.fail("velmora did not exit within 15s of Quit")
    assert code == 0, f"exit status {code}"


@both_desktops
@pytest.mark.parametrize("how", ["window manager", "close button"])
def test_the_window_closes_while_a_frames_alert_is_up(trust, how):
    mark = trust.server.mark()
    frame_alerts(trust)
    app = trust.app
    if how == "window manager":
        app.desktop.windows.close(app.window())
    else:
        app.desktop.input.to(*app.at(26, 23))  # the close button, in the page's title band
        app.desktop.input.click()
    app.wait_shown(False)
    alerted(trust, 1, mark)  # answered as the window went


def printed(page, n, since, **fields):
    return page.server.wait(lambda r: r.get("n", 0) >= n, type="printed", since=since, timeout=20, **fields)


@both_desktops
def test_a_frame_printing_without_a_click_gets_no_print_dialog(launch, home, server):
    page = start_on_nav_page(launch, home, server, page="trust/printloop/")
    printed(page, 8, page.app.since)  # each print() came back without a dialog
    assert dialogs(page.app) == []


@both_desktops
def test_one_click_prints_once(launch, home, server):
    page = start_on_nav_page(launch, home, server, page="trust/print/")
    mark = server.mark()
    page.click("print-loop")
    [dialog] = poll_until(lambda: dialogs(page.app), 15, "the print dialog")
    keys_to(page.app, dialog, "Escape")
    printed(page, 8, mark, id=page.id)  # and every print() after it came back at once
    assert dialogs(page.app) == []


@both_desktops
def test_a_foreign_frame_cannot_empty_the_window(trust):
    mark = trust.server.mark()
    trust.click_in_frame("top-blank")
    # The page still answers: the click reaches it, and it never went away.
    trust.page.clicked("probe", since=mark)
    assert trust.server.matching(type="pagehide", id=trust.page.id, since=mark) == []
    assert trust.app.alive()


@pytest.mark.desktops("x11", "wayland")
@pytest.mark.parametrize("element, tags", [
    ("top-many", ["top-many"]),
    ("open-many", ["open-many-open", "open-many-blank"]),
])
def test_one_click_in_a_foreign_frame_sends_one_address(trust, default_apps, element, tags):
    """A click in a foreign frame, and the frame asks for the browser thirty or forty times: one address
    goes out, one the click asked for; the window keeps its page."""
    mark = trust.click_in_frame(element)
    trust.server.wait(type="done", target=element, id=trust.frame["id"], since=mark, timeout=30)
    seen = trust.sentinel_after(default_apps, 0)
    assert len(seen) == 2, seen
    (handler, url), sentinel = seen
    assert handler == "browser" and any(url.startswith(trust.landing(f"{t}&n=")) for t in tags), url
    assert sentinel == ("browser", SENTINEL)
    assert trust.server.matching(type="pagehide", id=trust.page.id, since=mark) == []


@pytest.mark.desktops("x11", "wayland")
def test_each_click_on_a_foreign_blank_link_reaches_the_browser(trust, default_apps):
    """The control: a _blank link in a foreign frame still opens, once for every click."""
    expected = []
    for _ in range(2):
        trust.click_in_frame("blank-once")
        expected.append(("browser", trust.landing("frame-blank")))
        assert default_apps.wait_opened(len(expected)) == expected
    assert trust.sentinel_after(default_apps, len(expected)) == [("browser", SENTINEL)]


@pytest.mark.desktops("x11", "wayland")
def test_a_foreign_frame_sends_nothing_without_a_click(trust, default_apps):
    """A frame that opens windows and sends the top window away as soon as it loads, with no press of the
    user's in it, reaches no program of the desktop."""
    mark = trust.server.mark()
    trust.page.click("unasked")
    trust.server.wait(type="done", target="unasked", since=mark, timeout=30)
    trust.server.wait(type="done", target="unasked-top", since=mark, timeout=30)
    assert trust.sentinel_after(default_apps, 0) == [("browser", SENTINEL)]
    assert trust.server.matching(type="pagehide", id=trust.page.id, since=mark) == []


@pytest.mark.desktops("x11", "wayland")
def test_a_foreign_frame_downloads_nothing_unasked(trust, home, file_manager):
    """A hundred hidden frames on a download, from a foreign frame no one clicked: no file, no file manager
    window. The page's own download, and a click on a download link in the foreign frame, still go."""
    downloads = pathlib.Path(home["HOME"], "Downloads")
    mark = trust.server.mark()
    trust.page.click("downloader")
    trust.server.wait(type="done", target="downloader", since=mark, timeout=30)
    # The page's own download follows; its reveal comes a second after it finished, by when the hidden
    # frames' answers (at once, from this machine) have long been decided.
    trust.page.click("dl-own")
    [call] = file_manager.wait_calls(1)
    assert call["uris"] == [(downloads / "own.bin").as_uri()]
    trust.click_in_frame("dl-foreign")
    calls = file_manager.wait_calls(2)
    assert calls[1]["uris"] == [(downloads / "asked.bin").as_uri()]
    assert sorted(os.listdir(downloads)) == ["asked.bin", "own.bin"]
    assert len(file_manager.calls) == 2


def exits_soon(app, within=10):
    try:
        return app.proc.wait(within)
    except subprocess.TimeoutExpired:
        pytest.fail(f"velmora did not exit within {within}s")


@pytest.mark.desktops("x11", "wayland")
def test_a_focused_foreign_frame_cannot_keep_the_shells_keys(trust):
    """The frame prevents the default of every key: Lock still locks, and the frame never sees Ctrl+L;
    a Ctrl key the shell has no command for still reaches it; Quit still quits."""
    trust.click_in_frame("probe")
    mark = trust.server.mark()
    trust.app.desktop.input.keys("ctrl+l")
    trust.page.wait(type="lock", since=mark, timeout=10)
    # Declined by the shell, so the frame's; it comes after Ctrl+L, which the frame would have seen first.
    trust.app.desktop.input.keys("ctrl+b")
    trust.server.wait(type="keydown", key="b", id=trust.frame["id"], since=mark, timeout=10)
    keydowns = trust.server.matching(type="keydown", id=trust.frame["id"], since=mark)
    seen = [r["key"] for r in keydowns if r["ctrl"] and r["key"] not in ("Control", "Shift", "Alt")]
    assert seen == ["b"], seen
    trust.app.desktop.input.keys("ctrl+q")
    assert exits_soon(trust.app) == 0


@pytest.mark.desktops("x11", "wayland")
def test_quit_works_while_a_foreign_frame_holds_the_page(trust):
    """A busy loop in a foreign frame holds the web process: the page never answers Ctrl+Q, which the
    keyboard in the origin's own page gave it first, nor the question about leaving; the shell quits."""
    mark = trust.server.mark()
    trust.page.clicked("busy-frame", mark)
    trust.server.wait(type="busy", id=trust.frame["id"], since=mark, timeout=10)
    trust.app.desktop.input.keys("ctrl+q")
    assert exits_soon(trust.app) == 0

"""Where a click leads: the window, the default browser or mail program, or nowhere; frames load in place.

The nav/ page's sentinel button opens a fixed https address in a new window. Clicking it after a case
and awaiting its record in the fake browser's log proves that everything the case's click set off
has reached the log by then, and that the page still answers.
"""

import os
import time
import urllib.request

import pytest

import harness
from harness import SENTINEL, DefaultApps, NavPage, managed_windows, poll_until, start_on_nav_page


class NavRun:
    """The shared app on nav/app, its fake browser, and what the page reported at load."""

    def __init__(self, page, apps, frames, opened_at_start):
        self.page = page
        self.apps = apps
        self.frames = frames
        self.opened_at_start = opened_at_start


FRAMES = ("foreign", "privacy", "root", "data", "blob", "srcdoc")


@pytest.fixture(scope="class")
def nav(class_nav_launch, desktop, nav_server):
    env = desktop.new_home("nav")
    apps = DefaultApps(env)
    page = start_on_nav_page(class_nav_launch, env, nav_server)
    frames = {}
    for kind in FRAMES:
        def framed(r, kind=kind):
            return r.get("inFrame") and r.get("params", {}).get("kind") == kind
        framed.__doc__ = f"load of the {kind} frame"
        frames[kind] = nav_server.wait(framed, type="load", since=page.app.since, timeout=20)
    # Every frame has loaded: anything one of them sent to the browser is in the log before the sentinel.
    page.click("sentinel")
    apps.wait_opened(1)
    return NavRun(page, apps, frames, apps.opened())


def urls(nav_server):
    port = nav_server.port
    return {"origin": f"http://127.0.0.1:{port}", "foreign": f"http://localhost:{port}",
            "tls": f"https://localhost:{port}"}


class TestFromTheStartPage:
    """One app on nav/app; every case leaves it on that page."""

    @pytest.mark.parametrize("kind, href", [
        ("foreign", "{foreign}/e2e/nav/frame?kind=foreign&parent={id}"),
        ("privacy", "{origin}/privacy?kind=privacy&parent={id}"),
        ("root", "{origin}/?kind=root&parent={id}"),
        ("data", "data:text/html;charset=utf-8,"),
        ("blob", "blob:{origin}/"),
        ("srcdoc", "about:srcdoc"),
    ])
    def test_frame_loads_in_place(self, nav, nav_server, kind, href):
        r = nav.frames[kind]
        assert (r["inFrame"], r["params"]["parent"]) == (True, nav.page.id), r
        expected = href.format(id=nav.page.id, **urls(nav_server))
        if kind in ("data", "blob"):  # the rest of the address is the frame's content or a random id
            assert r["href"].startswith(expected), r
        else:
            assert r["href"] == expected, r

    def test_no_frame_goes_to_the_browser(self, nav):
        assert nav.opened_at_start == [("browser", SENTINEL)]

    @pytest.mark.parametrize("element, opened", [
        ("foreign", "{foreign}/e2e/nav/landing?from=link"),
        ("privacy", "{origin}/privacy?from=link"),
        ("root", "{origin}/"),
        ("mailto", "mailto:ann@example.com?subject=Notes"),
        ("open-http", "{foreign}/e2e/nav/landing?from=open"),
        ("open-https", "{tls}/e2e/nav/landing?from=open"),
        ("open-blob", None),
        ("blank-http", "{foreign}/e2e/nav/landing?from=blank"),
        ("blank-https", "{tls}/e2e/nav/landing?from=blank"),
        ("blank-blob", None),
    ])
    def test_click_keeps_the_page(self, nav, nav_server, element, opened):
        page, apps = nav.page, nav.apps
        server = page.server
        before = len(apps.opened())
        mark = server.mark()
        page.clicked(element, mark)
        expected = [("browser", opened.format(**urls(nav_server)))] if opened else []
        if expected:
            apps.wait_opened(before + 1)
        page.click("sentinel")
        seen = apps.wait_opened(before + len(expected) + 1)[before:]
        assert seen == expected + [("browser", SENTINEL)]
        if element.startswith("open-"):
            # No view was made for it, so the page got no window object.
            assert page.wait(type="opened", target=element, since=mark)["isNull"] is True
        page.wait(type="opened", target="sentinel", since=mark)
        left = [r for r in server.matching(since=mark) if r["type"] in ("load", "pagehide")]
        assert left == [], "the window left its page, or something loaded"
        assert managed_windows(page.app.env) == [page.app.window()], "a new window appeared"


@pytest.mark.parametrize("full_screen", [False, True], ids=["windowed", "full screen"])
def test_own_page_loads_in_the_window(nav_launch, home, nav_server, full_screen):
    apps = DefaultApps(home)
    page = start_on_nav_page(nav_launch, home, nav_server)
    server = page.server
    if full_screen:
        mark = server.mark()
        page.run("xdotool", "key", "F11")
        assert page.wait(type="fullscreen", since=mark)["value"] == "1"
    mark = server.mark()
    page.click("own")
    other = server.wait(type="load", page="nav other", since=mark, timeout=15)
    assert (other["href"], other["inFrame"]) == (urls(nav_server)["origin"] + "/e2e/nav/other", False)
    page.wait(type="pagehide", since=mark)
    if full_screen:
        # The shell tells a page loaded in full screen once it has finished loading.
        assert other["fullscreen"] == "1" or server.wait(type="fullscreen", id=other["id"], since=mark)["value"] == "1"
    # The other page's sentinel: a click there, and the browser's log is complete.
    NavPage(page.app, other).click("sentinel")
    assert apps.wait_opened(1) == [("browser", SENTINEL)]
    assert apps.opened() == [("browser", SENTINEL)], "the own page went to the browser too"
    if not full_screen:
        told = [other["fullscreen"]] + [r["value"] for r in server.matching(type="fullscreen", id=other["id"])]
        assert told == [None], "a page loaded in a window was told it is in full screen"


@pytest.fixture(scope="class")
def later(class_nav_launch, desktop, nav_server):
    """The shared app on nav/later, and its fake browser."""
    env = desktop.new_home("later")
    apps = DefaultApps(env)
    return start_on_nav_page(class_nav_launch, env, nav_server, page="nav/later/"), apps


class TestWindowPointedLater:
    """window.open('') or window.open('about:blank', '_blank'), and the window's location set afterwards.

    The page gets a window object; its first address goes where a new window's would, and no window
    shows. The page watches `closed` on it, which tells when the shell has let the window go.
    """

    @pytest.mark.parametrize("element, opened", [
        ("later-empty", "{foreign}/e2e/nav/landing?from=later-empty"),
        ("later-blank", "{foreign}/e2e/nav/landing?from=later-blank"),
        ("never", None),
        ("never-blank", None),
    ])
    def test_first_address_goes_to_the_browser_and_no_window_shows(self, later, nav_server, element, opened):
        page, apps = later
        server = page.server
        before = len(apps.opened())
        mark = server.mark()
        page.clicked(element, mark)
        assert page.wait(type="opened", target=element, since=mark)["isNull"] is False, "the page got no window"
        # Let go after its address, or after waiting in vain for one.
        page.wait(type="closed", target=element, since=mark, timeout=30)
        assert page.app.alive()
        page.click("sentinel")
        expected = [("browser", opened.format(**urls(nav_server)))] if opened else []
        seen = apps.wait_opened(before + len(expected) + 1)[before:]
        assert seen == expected + [("browser", SENTINEL)]
        assert server.matching(type="error", since=mark) == []
        left = [r for r in server.matching(since=mark) if r["type"] in ("load", "pagehide")]
        assert left == [], "the window left its page, or something loaded"
        assert managed_windows(page.app.env) == [page.app.window()], "a new window appeared"
        assert page.app.visible_windows() == [page.app.window()]


@pytest.mark.parametrize("element, opened", [
    ("privacy-moved", "{origin}/privacy?redirect=/privacy/"),
    ("root-moved", "{origin}/?redirect=/e2e/nav/other"),
    ("to-foreign", "{foreign}/e2e/nav/landing?from=redirect"),
])
def test_redirected_link_goes_to_the_browser_by_where_it_started(nav_launch, home, nav_server, element, opened):
    """The site's "/" and "/privacy" leave by the address clicked, wherever they redirect; a redirect out of
    the origin leaves by where it ended."""
    apps = DefaultApps(home)
    page = start_on_nav_page(nav_launch, home, nav_server, page="nav/redirect/")
    mark = nav_server.mark()
    page.clicked(element, mark)
    apps.wait_opened(1)
    page.click("sentinel")
    assert apps.wait_opened(2) == [("browser", opened.format(**urls(nav_server))), ("browser", SENTINEL)]
    left = [r for r in nav_server.matching(since=mark) if r["type"] in ("load", "pagehide")]
    assert left == [], "the window left its page, or something loaded"


def test_own_page_redirected_to_the_site_root_loads_in_the_window(nav_launch, home, nav_server):
    apps = DefaultApps(home)
    page = start_on_nav_page(nav_launch, home, nav_server, page="nav/redirect/")
    mark = nav_server.mark()
    page.click("to-root")
    root = nav_server.wait(type="load", page="site root", since=mark, timeout=15)
    assert (root["href"], root["inFrame"]) == (urls(nav_server)["origin"] + "/", False)
    page.wait(type="pagehide", since=mark)
    assert apps.opened() == [], "the redirected page went to the browser"


# The foreign site of nav/leave/app, which records every request, and an address where nothing listens.
FOREIGN = ("127.0.0.2", 8642)
NOWHERE = "http://127.0.0.3:8643"
TYPED = "words typed before leaving"


class Leaving:
    """The app on nav/leave/app with text typed into its field, its origin server, the foreign site."""

    def __init__(self, desktop, launcher, origin, foreign, apps, page):
        self.desktop, self.launcher, self.origin, self.foreign = desktop, launcher, origin, foreign
        self.apps, self.page = apps, page

    def state(self):
        """The page's own report of its field, from a click: the same page (its id) still shows."""
        mark = self.page.server.mark()
        self.page.click("state")
        return self.page.wait(type="state", since=mark)["value"]

    def left(self, since):
        return [r for r in self.page.server.matching(since=since) if r["type"] in ("load", "pagehide")]

    def opened_then_sentinel(self, before, expected):
        """What went to the browser since `before`, once the sentinel shows everything is in."""
        if expected:
            self.apps.wait_opened(before + len(expected))
        self.page.click("sentinel")
        return self.apps.wait_opened(before + len(expected) + 1)[before:]


@pytest.fixture(scope="class")
def leaving(desktop, request):
    root = os.path.join(harness.WWW_DIR, "nav", "root")
    origin = harness.DemoServer(desktop, www=root, name="leave-origin")
    foreign = harness.RecordingServer(*FOREIGN)
    launcher = harness.Launcher(desktop, origin)
    request.node._velmora_launchers = getattr(request.node, "_velmora_launchers", []) + [launcher]
    try:
        env = desktop.new_home("leave")
        apps = DefaultApps(env)
        page = start_on_nav_page(launcher, env, origin, page="nav/leave/")
        poll_until(lambda: foreign.received("/frame"), 20, "the foreign frame's load")
        seen = page.wait(type="interface")
        assert (seen["navigation"], seen["NavigateEvent"]) == ("undefined", "undefined"), \
            "the page sees the engine's navigation interface"
        mark = origin.mark()
        page.click("typed")
        page.wait(type="focused", since=mark)  # keys before that would go elsewhere
        desktop.input.type(TYPED)
        # Every key in before anything else: the click below comes by another device.
        page.wait(type="typed", value=TYPED, since=mark)
        run = Leaving(desktop, launcher, origin, foreign, apps, page)
        assert run.state() == TYPED
        yield run
    finally:
        # Also when the set-up failed: nothing of it may hold the bus name or the ports for the next tests.
        launcher.stop_all()
        foreign.stop()
        origin.stop()


@pytest.mark.desktops("x11", "wayland")
class TestLeavingTheOrigin:
    """A main-frame navigation out of the origin goes to the browser before the shell requests anything,
    and the page stays as it was, typed text and all. One app; every case leaves it on its page."""

    @pytest.mark.parametrize("element, opened", [
        ("link", "{foreign}/page?from=link"),
        ("once", "{foreign}/once?token=1"),
        ("unreachable", NOWHERE + "/x?from=unreachable"),
        ("form-send", "{foreign}/form?q=x"),
        ("form-nowhere", NOWHERE + "/form?q=y"),
        ("script", "{foreign}/script?from=script"),
        ("script-nowhere", NOWHERE + "/script?from=script"),
    ])
    def test_goes_to_the_browser_with_no_request_from_the_shell(self, leaving, element, opened):
        foreign = leaving.foreign
        expected = opened.format(foreign=foreign.base)
        before, mark, asked = len(leaving.apps.opened()), leaving.page.server.mark(), len(foreign.received())
        leaving.page.clicked(element, mark)
        assert leaving.opened_then_sentinel(before, [expected]) == [("browser", expected), ("browser", SENTINEL)]
        assert foreign.received()[asked:] == [], "the shell requested the foreign page itself"
        assert leaving.left(mark) == [], "the window left its page, or something loaded"
        assert leaving.page.server.matching(type="beforeunload", since=mark) == [], "the page was asked to go"
        assert leaving.state() == TYPED
        if element == "once":
            # Still good for the browser: the shell did not use it up.
            with urllib.request.urlopen(expected, timeout=10) as answer:
                assert answer.status == 200

    def test_a_foreign_frame_navigates_inside_itself(self, leaving):
        foreign = leaving.foreign
        before, mark = len(leaving.apps.opened()), leaving.page.server.mark()
        leaving.page.click("frame")
        poll_until(lambda: foreign.received("/frame?step=2"), 15, "the frame's next page to be asked for")
        assert leaving.opened_then_sentinel(before, []) == [("browser", SENTINEL)]
        assert leaving.left(mark) == []
        assert leaving.state() == TYPED

    @pytest.mark.parametrize("element, opened", [
        ("moved-foreign", "{foreign}/moved"),
        ("moved-unreachable", NOWHERE + "/moved"),
        ("moved-tls", "https://127.0.0.2:8642/moved"),  # TLS spoken to a plain http server
        ("moved-no-host", "http://nowhere.invalid/moved"),
    ])
    def test_an_own_page_moved_out_of_the_origin_goes_to_the_browser(self, leaving, element, opened):
        """Only the response (or the failure of its load) shows that it leaves; the page stays either way."""
        expected = opened.format(foreign=leaving.foreign.base)
        before, mark = len(leaving.apps.opened()), leaving.page.server.mark()
        leaving.page.clicked(element, mark)
        assert leaving.opened_then_sentinel(before, [expected]) == [("browser", expected), ("browser", SENTINEL)]
        assert leaving.left(mark) == []
        assert leaving.state() == TYPED

    def test_site_root_and_privacy_go_to_the_browser_with_the_origin_down(self, leaving):
        origin = leaving.page.server
        base, port = origin.base, origin.port
        before = len(leaving.apps.opened())
        origin.stop()
        leaving.page.click("root")
        leaving.apps.wait_opened(before + 1)
        leaving.page.click("privacy")
        leaving.apps.wait_opened(before + 2)
        leaving.page.click("sentinel")
        assert leaving.apps.wait_opened(before + 3)[before:] == [
            ("browser", base + "/"), ("browser", base + "/privacy?from=link"), ("browser", SENTINEL)]
        # Back on its port: the page that reports is the one typed into.
        root = os.path.join(harness.WWW_DIR, "nav", "root")
        leaving.page.server = harness.DemoServer(leaving.desktop, www=root, name="leave-origin", port=port)
        assert leaving.state() == TYPED

    def test_nothing_follows_later(self, leaving):
        """No fallback page, no retry of the start page, nothing reloaded after the cases above."""
        before, mark = len(leaving.apps.opened()), leaving.page.server.mark()
        # A quiet period longer than the fallback page's first retry (30 s): it asserts that nothing happens.
        time.sleep(40)
        assert leaving.state() == TYPED
        assert leaving.left(mark) == []
        assert leaving.opened_then_sentinel(before, []) == [("browser", SENTINEL)]

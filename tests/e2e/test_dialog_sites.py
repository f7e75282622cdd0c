"""Whose name a page's alert bears: the site of the document that asks, read as assistive technology reads
the dialog (AT-SPI). The page holds another site's frame and one of its own in a sandbox."""

import urllib.parse

import pytest

from harness import dialogs, keys_to, names, poll_until, start_on_nav_page, wait_dialog


@pytest.fixture(scope="module")
def asking(module_nav_launch, desktop, nav_server, a11y):
    """One app on nav/asking with accessibility on, once both its frames are in; each case answers its alert."""
    page = start_on_nav_page(module_nav_launch, a11y.env(desktop.new_home("asking")), nav_server,
                             page="nav/asking/")
    page.frames = {}
    for kind in ("foreign", "sandboxed"):
        def frame_load(r, kind=kind):
            params = r.get("params", {})
            return r.get("inFrame") and params.get("kind") == kind and params.get("parent") == page.id
        frame_load.__doc__ = f"the {kind} frame's load"
        page.frames[kind] = nav_server.wait(frame_load, type="load", since=page.app.since, timeout=30,
                                            consume=False)
    return page


FOREIGN_FRAME_AT = (20, 300)  # where nav/asking/app.html places the foreign frame


def host_of(url):
    return urllib.parse.urlsplit(url).netloc


@pytest.mark.desktops("x11", "wayland")
@pytest.mark.parametrize("kind", ["own", "foreign", "sandboxed"])
def test_an_alert_names_the_site_of_the_document_that_asks(asking, a11y, kind):
    app, server = asking.app, asking.server
    origin_site, foreign_site = host_of(server.origin), host_of(server.foreign)
    mark = server.mark()
    asking.click(kind)
    dialog = wait_dialog(app)
    try:
        [node] = a11y.wait(app, "the alert in the accessible tree", role="dialog")
        texts = names(a11y.find(app, role="label", within=node))
        # The page's own words stay below the heading, as they are.
        text = "Alert of the page" if kind == "own" else f"Alert of the {kind} frame"
        assert text in texts
        headings = sorted({t for t in texts if t.endswith(" says")})
        if kind == "own":
            assert headings == [f"{origin_site} says"]
        elif kind == "foreign":
            assert headings == [f"{foreign_site} says"]
        else:
            # An opaque origin is nobody's site: the dialog is called by the page's text alone.
            assert headings == []
            assert node["name"] == text
        # A frame never speaks in the origin's name.
        if kind != "own":
            assert not [t for t in texts if origin_site in t]
    finally:
        keys_to(app, dialog, "Return")
        server.wait(type="answer", kind=kind, since=mark)
        poll_until(lambda: dialogs(app) == [], 10, "the alert to go")


@pytest.mark.desktops("x11", "wayland")
def test_leave_this_page_of_a_foreign_frame_names_that_frames_site(asking, a11y):
    """The engine asks "leave this page?" for a frame of another site that sends itself to its next page
    (after a press in it), the frame's unsaved work as the message: the question is the frame's, not the
    origin's."""
    app, server = asking.app, asking.server
    mark = server.mark()
    app.desktop.input.to(*app.at(FOREIGN_FRAME_AT[0] + 150, FOREIGN_FRAME_AT[1] + 50))
    app.desktop.input.click()
    server.wait(type="click", id=asking.frames["foreign"]["id"], since=mark, timeout=10)
    asking.click("foreign-leave")
    dialog = wait_dialog(app)
    try:
        [node] = a11y.wait(app, "the question in the accessible tree", role="dialog")
        assert node["name"] == f"Leave this page of {host_of(server.foreign)}?"
        texts = names(a11y.find(app, role="label", within=node))
        assert not [t for t in texts if host_of(server.origin) in t]
    finally:
        keys_to(app, dialog, "Escape")  # Stay
        poll_until(lambda: dialogs(app) == [], 10, "the question to go")


def test_the_page_may_still_put_an_alert_of_its_own_in_place(asking):
    """The reported alert stays the page's to replace (and to put back), in strict code too."""
    mark = asking.server.mark()
    asking.click("replaced")
    report = asking.wait(type="replaced", since=mark)
    assert report == {**report, "seen": "mine", "back": True}
    assert dialogs(asking.app) == []  # its own alert showed nothing, and the report came after it

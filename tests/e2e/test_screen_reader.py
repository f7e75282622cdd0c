"""What a screen reader hears while the user moves through the page, read over AT-SPI as Orca reads it: a listener
turned on after the page has started (as a reader turned on later is), and the tree while the page's dialog is open."""

import urllib.parse

import pytest

from harness import descendants, dialogs, keys_to, poll_until, start_on_nav_page, wait_dialog

FOCUSED = "object:state-changed:focused"
CARET = "object:text-caret-moved"


@pytest.fixture(scope="module")
def page(module_nav_launch, desktop, nav_server, a11y):
    """One app on nav/reader: three labelled fields, a button that focuses the first from script, an alert."""
    env = a11y.env(desktop.new_home("reader"))
    return start_on_nav_page(module_nav_launch, env, nav_server, page="nav/reader/")


def web_side(app):
    """The processes below the app: its web process and the bus proxy it talks through."""
    return {pid for pid, _ in descendants(app.proc.pid)}


@pytest.mark.desktops("x11", "wayland")
def test_focus_moving_in_the_page_is_heard(page, a11y):
    app = page.app
    ear = a11y.listen(app)
    try:
        steps = [  # what moves the focus, then what a reader must hear gets it
            ("a click", lambda: page.click("title"), "entry", "Title"),
            ("the first Tab", lambda: app.desktop.input.keys("Tab"), "entry", "Tags"),
            ("the second Tab", lambda: app.desktop.input.keys("Tab"), "entry", "Body"),
            ("the third Tab", lambda: app.desktop.input.keys("Tab"), "push button", "Back to the title"),
            # The button's click handler calls focus() on the first field.
            ("a script's focus()", lambda: app.desktop.input.keys("Return"), "entry", "Title"),
        ]
        web = web_side(app)
        for what, act, role, name in steps:
            mark = ear.mark()
            act()
            # The first focus the page's own objects report, from the web process (the window's toolkit may report
            # its web view meanwhile).
            got = ear.wait(lambda e: e["type"] == FOCUSED and e["detail"] == 1 and e["pid"] in web, 15,
                           f"the page's focus after {what}", since=mark)
            assert (got["role"], got["name"]) == (role, name), what
            if role == "entry":
                ear.wait(lambda e: e["type"] == CARET and e["name"] == name and e["pid"] in web, 15,
                         f"the caret after {what}", since=mark)
    finally:
        ear.stop()


def nodes(tops):
    found = []

    def walk(n):
        found.append(n)
        for c in n["children"]:
            walk(c)
    for top in tops:
        walk(top)
    return found


@pytest.mark.desktops("x11", "wayland")
def test_the_tree_answers_while_the_pages_dialog_is_open(page, a11y):
    app = page.app
    mark = page.server.mark()
    page.click("alert")
    dialog = wait_dialog(app)
    try:
        tops = a11y.tree(app)
        # Every node read answered: none is one the page's web process, held by the page's script, left unanswered.
        assert [n for n in nodes(tops) if n["role"] == "gone"] == []
        # Called by the site that asks, the page's text below.
        site = urllib.parse.urlsplit(page.server.origin).netloc
        assert [n["name"] for n in nodes(tops) if n["role"] == "dialog"] == [f"{site} says"]
        assert "Leave the note?" in [n["name"] for n in nodes(tops) if n["role"] == "label"]
        # The page's application is there, without the page while the page cannot answer.
        [pages] = [t for t in tops if t["role"] == "application" and t["name"] == "Velmora"]
        assert pages["children"] == []
    finally:
        keys_to(app, dialog, "Escape")
        page.wait(type="answer", kind="alert", since=mark)
        poll_until(lambda: dialogs(app) == [], 10, "the dialog to go")
    # Answered, the page is read again.
    a11y.wait(app, "the page's first field in the tree again", role="entry", name="Title")

"""Unsaved work in the real app: a page that asks before it is left keeps its state until the user
says Leave, for Reload, a link to another own page, and Quit."""

import subprocess

import pytest

from harness import dialogs, keys_to, start_on_nav_page, wait_dialog


@pytest.fixture
def unsaved(launch, home, server):
    """The app on nav/unload/ with text typed into its draft, which makes the page ask."""
    page = start_on_nav_page(launch, home, server, page="nav/unload/")
    mark = page.server.mark()
    page.click("draft")
    page.run("xdotool", "type", "unsaved")
    page.wait(type="input", value="unsaved", since=mark)
    return page


def reload(page):
    page.run("xdotool", "key", "ctrl+shift+r")


def follow_link(page):
    page.click("own")


def quit_app(page):
    page.app.action("quit")


WAYS = {"reload": reload, "link": follow_link, "quit": quit_app}


def left(page, way, since):
    """Waits for what leaving means for `way`."""
    if way == "quit":
        try:
            assert page.app.proc.wait(15) == 0
        except subprocess.TimeoutExpired:
            pytest.fail("velmora did not quit after Leave")
        return
    page.wait(type="pagehide", since=since)
    loaded = page.server.wait(type="load", inFrame=False, since=since, timeout=15)
    assert loaded["href"].endswith("/nav/other" if way == "link" else "/nav/unload/app"), loaded


@pytest.mark.parametrize("way", WAYS)
def test_the_user_is_asked_and_stay_keeps_the_page(unsaved, way):
    page, app = unsaved, unsaved.app
    mark = page.server.mark()
    WAYS[way](page)
    dialog = wait_dialog(app)
    page.wait(type="beforeunload", since=mark)
    keys_to(app, dialog, "Escape")  # Stay, as Return would
    page.clicked("state", since=mark)
    state = page.wait(type="state", since=mark)
    assert state["draft"] == "unsaved"
    assert page.server.matching(type="pagehide", id=page.id, since=mark) == []
    assert app.alive() and dialogs(app) == []

    # Asked again, Leave goes on.
    mark = page.server.mark()
    WAYS[way](page)
    dialog = wait_dialog(app)
    keys_to(app, dialog, "Tab", "Return")
    left(page, way, mark)


def test_return_stays(unsaved):
    page, app = unsaved, unsaved.app
    mark = page.server.mark()
    reload(page)
    keys_to(app, wait_dialog(app), "Return")
    page.clicked("state", since=mark)
    assert page.wait(type="state", since=mark)["draft"] == "unsaved"
    assert page.server.matching(type="pagehide", id=page.id, since=mark) == []

"""Where the start page comes from: --origin, else the GSettings `origin` key."""

import pytest

from harness import poll_until, set_origin_setting


@pytest.mark.parametrize("flag", [True, False], ids=["--origin wins", "setting used"])
def test_start_page_origin(launch, home, desktop, server, flag):
    configured = server.foreign + "/e2e/"
    set_origin_setting(desktop, home, configured)
    app = launch(home, origin=flag)
    expected = (server.origin if flag else configured) + "app"
    assert app.wait_load()["href"] == expected


@pytest.mark.parametrize("value, why", [
    ("ftp://files.example", "is not an http or https address"),
    ("http://h:port", "is not a URL"),
], ids=["not http", "unparseable"])
def test_unusable_origin_is_reported_once(launch, home, value, why):
    app = launch(home, origin=value)
    app.window()
    line = f'velmora: origin "{value}" {why}; using https://velmora.app'
    poll_until(lambda: line in app.log(), 15, "the origin's report on standard error")
    assert app.log().count('velmora: origin "') == 1, app.log()

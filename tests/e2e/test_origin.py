"""Where the start page comes from: --origin, else the GSettings `origin` key."""

import os

import pytest

from harness import DemoServer, poll_until, set_origin_setting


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


def test_any_spelling_of_the_origin_reaches_its_start_page(launch, home, server, default_apps):
    """Scheme and host in capitals: the engine writes them lower-case, and the page is still the origin's."""
    app = launch(home, origin=f"HTTP://LOCALHOST:{server.port}/e2e/")
    assert app.wait_load()["href"] == f"http://localhost:{server.port}/e2e/app"
    assert default_apps.opened() == []


DEFAULT_PORT_HOST = "127.0.0.3"  # an address of its own: port 80 there is no other test's


@pytest.fixture
def port_80_server(desktop):
    if os.geteuid() != 0:
        pytest.skip("serving port 80 needs root")
    try:
        s = DemoServer(desktop, port=80, host=DEFAULT_PORT_HOST, name="port-80-server")
    except RuntimeError as e:
        pytest.skip(f"cannot serve {DEFAULT_PORT_HOST}:80: {e}")
    yield s
    s.stop()


def test_an_origin_naming_its_default_port_reaches_its_start_page(launch_for, home, port_80_server, default_apps):
    """`http://host:80` is `http://host`, which is how the engine writes the start page's address."""
    app = launch_for(port_80_server)(home, origin=f"http://{DEFAULT_PORT_HOST}:80/e2e/")
    assert app.wait_load()["href"] == f"http://{DEFAULT_PORT_HOST}/e2e/app"
    assert default_apps.opened() == []

"""Fixtures: a private desktop per session, a fresh HOME per test, the demo server and app launches."""

import os

import pytest

import harness


def _running(start):
    """Starts a test service, failing the test with its reason when it cannot start; stops it afterwards."""
    try:
        service = start()
    except RuntimeError as e:
        pytest.fail(str(e), pytrace=False)
    yield service
    service.stop()


DESKTOPS = {
    "x11": harness.Desktop,
    "wayland": harness.WaylandDesktop,
    "wayland-scale2": lambda: harness.WaylandDesktop(scale=2),
}


def pytest_addoption(parser):
    parser.addoption("--desktop", action="append", choices=sorted(DESKTOPS),
                     help="run only the tests of this desktop (repeatable); default: every desktop")


def pytest_configure(config):
    config.addinivalue_line("markers", "desktops(*kinds): the desktops the test runs on, each under its own name "
                                       "(default: x11 alone)")


def pytest_generate_tests(metafunc):
    """Every test that needs a desktop runs once per desktop of its `desktops` mark, named after it."""
    if "desktop" not in metafunc.fixturenames:
        return
    mark = metafunc.definition.get_closest_marker("desktops")
    kinds = list(mark.args) if mark else ["x11"]
    chosen = metafunc.config.getoption("desktop")
    if chosen:
        kinds = [k for k in kinds if k in chosen]
    metafunc.parametrize("desktop", kinds, indirect=True, scope="session", ids=kinds)


def pytest_collection_modifyitems(config, items):
    """Tests of a desktop --desktop left out are deselected, not reported as skipped."""
    if not config.getoption("desktop"):
        return
    kept, left = [], []
    for item in items:
        params = getattr(item, "callspec", None) and item.callspec.params
        out = "desktop" in item.fixturenames and (not params or params.get("desktop") not in DESKTOPS)
        (left if out else kept).append(item)
    if left:
        config.hook.pytest_deselected(items=left)
        items[:] = kept


@pytest.fixture(scope="session")
def desktop(request):
    yield from _running(lambda: DESKTOPS[request.param]().start())


@pytest.fixture(scope="session")
def server(desktop):
    yield from _running(lambda: harness.DemoServer(desktop))


@pytest.fixture
def home(desktop, request):
    """Child environment with its own HOME/XDG tree (settings, saved window size)."""
    return desktop.new_home(request.node.name)


def _launcher(desktop, server, node):
    try:
        harness.require_binary("velmora")
    except RuntimeError as e:
        pytest.fail(str(e), pytrace=False)
    launcher = harness.Launcher(desktop, server)
    node._velmora_launchers = getattr(node, "_velmora_launchers", []) + [launcher]
    return launcher


def _launcher_fixture(name, scope, server, doc):
    """A fixture `name` that yields a launcher against the fixture `server`; its apps stop with the scope."""
    @pytest.fixture(scope=scope, name=name)
    def fixture(desktop, request):
        launcher = _launcher(desktop, request.getfixturevalue(server), request.node)
        yield launcher
        launcher.stop_all()
    fixture.__doc__ = doc
    return fixture


launch = _launcher_fixture("launch", "function", "server",
                           "launch(env, *args, origin=True) -> harness.App; every app is stopped after the test.")
module_launch = _launcher_fixture("module_launch", "module", "server",
                                  "Like `launch`, for one app shared by a module's read-only checks.")
class_launch = _launcher_fixture("class_launch", "class", "server",
                                 "Like `launch`, for one app shared by a test class whose cases each start from a "
                                 "known state.")
nav_launch = _launcher_fixture("nav_launch", "function", "nav_server",
                               "Like `launch`, against nav_server (pass origin=nav_server.origin + \"nav/\").")
module_nav_launch = _launcher_fixture("module_nav_launch", "module", "nav_server",
                                      "Like `module_launch`, against nav_server.")
class_nav_launch = _launcher_fixture("class_nav_launch", "class", "nav_server", "Like `class_launch`, against nav_server.")


@pytest.fixture
def launch_for(desktop, request):
    """launch_for(server) -> a launcher like `launch` against another demo server; its apps are stopped after
    the test."""
    launchers = []

    def make(server):
        launchers.append(_launcher(desktop, server, request.node))
        return launchers[-1]
    yield make
    for launcher in launchers:
        launcher.stop_all()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.failed:
        servers = []
        for node in item.listchain():
            for launcher in getattr(node, "_velmora_launchers", []):
                servers.append(launcher.server)
                for app in launcher.apps:
                    report.sections.append((f"velmora {' '.join(app.args)} ({app.log_path})",
                                            harness.redact(app.log()) or "(empty)"))
        # A class's launchers outlive a desktop that is gone with its files when the class runs again
        # on the next desktop.
        servers = [s for s in servers if os.path.exists(s.log_path)]
        if servers:
            report.sections.append(("demo server stderr", harness.redact(servers[0].log()) or "(empty)"))


@pytest.fixture
def default_apps(home):
    """Fake default browser and folder handler in the test's HOME; see harness.DefaultApps."""
    return harness.DefaultApps(home)


@pytest.fixture
def xsettings(desktop):
    """xsettings(settings) starts xsettingsd serving them; it is stopped after the test."""
    started = []

    def start(settings):
        assert not started, "one xsettingsd per test"
        started.append(harness.XSettings(desktop, settings))
        return started[0]
    yield start
    for s in started:
        s.stop()


@pytest.fixture
def desktop_settings(desktop, home):
    """desktop_settings(settings) sets XSETTINGS-named settings for the apps of this test's home, as the
    desktop tells them (see harness.desktop_settings); undone after the test."""
    started = []

    def apply(settings):
        assert not started, "one set of desktop settings per test"
        started.append(harness.desktop_settings(desktop, home, settings))
    yield apply
    for s in started:
        if s:
            s.stop()


@pytest.fixture
def pages(launch, home, server):
    """The app on the tb/ pages, focused: a harness.PageDriver."""
    return harness.start_on_pages(launch, home, server)


# The keyring, private system bus and fake fprintd of the bridge action tests.
from vault_desktop import (bridge_page, fprintd, keyring, keyring_daemon, network_manager, no_fprintd,  # noqa: E402,F401
                           system_bus)


@pytest.fixture(scope="session")
def nav_server(desktop):
    """A second demo server whose site root ("/", "/privacy") is tests/e2e/www/nav/root."""
    root = os.path.join(harness.WWW_DIR, "nav", "root")
    yield from _running(lambda: harness.DemoServer(desktop, www=root, name="nav-server"))


@pytest.fixture
def site(desktop, server, request):
    """The start page on a server of its own, taken down and brought back: see harness.Site."""
    s = harness.Site(desktop, server, f"site-{request.node.name}"[:40])
    yield s
    if s.server:
        s.server.stop()


@pytest.fixture
def file_manager(desktop):
    """A fake org.freedesktop.FileManager1 on the session bus: see harness.FileManager."""
    yield from _running(lambda: harness.FileManager(desktop))


@pytest.fixture(scope="session")
def a11y(desktop):
    """The accessibility bus and what apps started with `a11y.env(home)` expose on it: see harness.A11y."""
    yield from _running(lambda: harness.A11y(desktop))


@pytest.fixture
def notifications(desktop):
    """A fake org.freedesktop.Notifications on the session bus: see harness.Notifications."""
    yield from _running(lambda: harness.Notifications(desktop))

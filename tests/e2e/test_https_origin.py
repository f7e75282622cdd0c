"""An https origin owns its host over https only: the same host over plain http is someone else's.

The origin is https://127.0.0.2 (port 443) with a certificate of a throwaway CA, which the app trusts
because it runs in a mount namespace of its own where the system's trusted certificates include that CA
(harness.private_trust). Port 80 of the same address serves the same pages over http, as anyone who can
answer plain http for the host could. Neither URL names a port, so only the scheme tells them apart.
"""

import os
import shutil

import pytest

from harness import (SENTINEL, DefaultApps, DemoServer, NavPage, ThrowawayCA, poll_until, private_trust,
                     private_trust_problem)

HOST = "127.0.0.2"


class Sites:
    def __init__(self, ca, https, http):
        self.ca = ca
        self.https = https
        self.http = http


@pytest.fixture(scope="module")
def sites(desktop):
    if os.geteuid() != 0:
        pytest.skip(f"binding ports 443 and 80 of {HOST} needs root; running as uid {os.geteuid()}")
    missing = [tool for tool in ("openssl", "unshare", "mount") if not shutil.which(tool)]
    if missing:
        pytest.skip(f"not installed: {', '.join(missing)}")
    ca = ThrowawayCA(os.path.join(desktop.root, "tls"), HOST)
    problem = private_trust_problem(ca.bundle)
    if problem:
        pytest.skip(problem)
    started = []
    try:
        started.append(DemoServer(desktop, host=HOST, port=443, tls=(ca.cert, ca.key), name="https-origin"))
        started.append(DemoServer(desktop, host=HOST, port=80, name="plain-http"))
    except RuntimeError as e:
        for s in started:
            s.stop()
        pytest.fail(f"cannot serve {HOST} on ports 443 and 80: {e}", pytrace=False)
    https, http = started
    assert (https.base, http.base) == (f"https://{HOST}", f"http://{HOST}")
    yield Sites(ca, https, http)
    for s in started:
        s.stop()


@pytest.fixture
def start(launch_for, home, sites):
    """The app on https://127.0.0.2/e2e/tls/app, focused, with its fake browser: (NavPage, DefaultApps)."""
    apps = DefaultApps(home)
    app = launch_for(sites.https)(home, origin=sites.https.origin + "tls/", prefix=private_trust(sites.ca.bundle))
    load = sites.https.wait(type="load", page="tls app", since=app.since, timeout=30)
    app.window()
    app.focus()
    return NavPage(app, load), apps


def test_start_page_loads_over_https_and_has_the_bridge(start, sites):
    page, _ = start
    assert (page.load["href"], page.load["inFrame"]) == (f"https://{HOST}/e2e/tls/app", False)
    # "unknown action", not "refused": the bridge answered the page as its own.
    assert page.wait(type="bridge", since=page.app.since)["error"] == "unknown action"


def test_link_to_the_host_over_http_goes_to_the_browser(start, sites):
    page, apps = start
    mark, plain_mark = sites.https.mark(), sites.http.mark()
    page.clicked("plain", mark)
    target = f"http://{HOST}/e2e/nav/landing?from=http"

    def loaded():
        return [r for r in sites.http.matching(since=plain_mark) if r.get("type") == "load"]
    poll_until(lambda: apps.opened() or loaded(), 15, "the browser to be asked, or the http page to load")
    assert loaded() == [], "the http page was loaded in the window"
    assert apps.opened() == [("browser", target)]
    # The sentinel's record follows everything the click set off.
    page.click("sentinel")
    assert apps.wait_opened(2) == [("browser", target), ("browser", SENTINEL)]
    left = [r for r in sites.https.matching(since=mark) if r["type"] in ("load", "pagehide")]
    assert left == [], "the window left the start page"
    assert sites.http.matching(since=plain_mark) == [], "the http server was reached"


def test_own_https_link_stays_in_the_window(start, sites):
    page, apps = start
    mark = sites.https.mark()
    page.click("own")
    other = sites.https.wait(type="load", page="nav other", since=mark, timeout=15)
    assert (other["href"], other["inFrame"]) == (f"https://{HOST}/e2e/nav/other?from=https", False)
    page.wait(type="pagehide", since=mark)
    # The other page's sentinel: a click there, and the browser's log is complete.
    NavPage(page.app, other).click("sentinel")
    assert apps.wait_opened(1) == [("browser", SENTINEL)]
    assert apps.opened() == [("browser", SENTINEL)], "the own page went to the browser too"

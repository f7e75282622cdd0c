"""Starting without a network, and coming back: the cached start page, the fallback page, a crashed page."""

import json
import os
import signal
import urllib.parse

import pytest

from harness import (NavPage, cached, copy_of, managed_windows, names, poll_until, reload, start_on_nav_page,
                     wait_fallback, web_processes)


def test_offline_start_shows_the_cached_start_page(launch, home, server, site):
    site.publish("first")
    site.up()
    app = launch(home, origin=site.origin)
    assert copy_of(app.wait_load()) == (site.start_url, "first", "first")
    # The engine writes its cache a little after the load; the page and its script must be in it.
    both = {site.start_url, site.origin + "marker.js"}
    poll_until(lambda: cached(home, both) == both, 15, "the page and its script in the disk cache")
    app.stop()

    site.down()
    site.publish("second")  # what the network would serve, were it there
    again = launch(home, origin=site.origin)
    assert copy_of(again.wait_load()) == (site.start_url, "first", "first")

    site.up()
    mark = server.mark()
    reload(again)
    assert copy_of(server.wait(type="load", since=mark)) == (site.start_url, "second", "second")


def test_without_cache_the_fallback_page_shows_until_reload_finds_the_network(launch, home, server, site):
    site.publish("first")
    site.up()
    site.down()  # a port that refuses, known to the app only as its origin
    app = launch(home, origin=site.origin)
    app.window()
    wait_fallback(app)

    site.up()
    reload(app)
    assert copy_of(app.wait_load()) == (site.start_url, "first", "first")


def test_killed_web_process_brings_the_start_page_back(nav_launch, home, nav_server):
    page = start_on_nav_page(nav_launch, home, nav_server)
    mark = nav_server.mark()
    page.click("own")
    other = nav_server.wait(type="load", page="nav other", since=mark)
    web = web_processes(page.app.proc.pid)
    assert web, "no web process below the app"
    mark = nav_server.mark()
    for pid in web:
        os.kill(pid, signal.SIGKILL)
    back = nav_server.wait(type="load", inFrame=False, since=mark, timeout=20)
    assert (back["href"], back["page"]) == (page.load["href"], "nav app")
    assert back["id"] not in (page.id, other["id"])
    # In the same window, and working: the page answers a click.
    assert managed_windows(page.app.env) == [page.app.window()]
    NavPage(page.app, back).clicked("probe", mark)


def _on_fallback_page(launch, env, site):
    """An app started with the site down and nothing cached: it shows the fallback page."""
    site.publish("first")
    site.up()
    site.down()
    app = launch(env, origin=site.origin)
    app.window()
    wait_fallback(app)
    return app


def _context_menu_reload(app, a11y):
    w, h = app.content()[2:]
    app.desktop.input.to(*app.at(w / 2, h / 3))
    app.desktop.input.click(3)
    [menu] = a11y.wait(app, "the context menu", role="menu")
    assert "Reload" in names(a11y.find(app, role="menu item", within=menu))
    a11y.press(app, "menu item", "Reload")


@pytest.mark.parametrize("way", [
    _context_menu_reload,
    lambda app, a11y: app.desktop.input.keys("F5"),
    lambda app, a11y: app.action("reload"),  # what the menu's item activates
], ids=["context menu", "F5", "menu"])
def test_fallback_reload(launch, home, site, a11y, way):
    """Reload on the fallback page, every way it is given, brings the start page back from the network."""
    app = _on_fallback_page(launch, a11y.env(home), site)
    site.up()
    app.focus()
    way(app, a11y)
    # The shell's own try is half a minute after the fallback page; this comes from the Reload.
    assert copy_of(app.wait_load(timeout=20)) == (site.start_url, "first", "first")


def test_fallback_page_brings_the_start_page_back_when_the_network_returns(launch, home, site, network_manager):
    network_manager.disconnected()
    app = _on_fallback_page(launch, network_manager.env(home), site)
    site.up()
    network_manager.connected()
    # Sooner than the first try on the clock (half a minute after the fallback page), so the
    # network's return is what set it off.
    assert copy_of(app.wait_load(timeout=15)) == (site.start_url, "first", "first")


def test_fallback_page_tries_the_start_page_again_by_itself(launch, home, site):
    app = _on_fallback_page(launch, home, site)
    site.up()
    # The first try is half a minute after the fallback page showed.
    assert copy_of(app.wait_load(timeout=60)) == (site.start_url, "first", "first")

    # Back as after an ordinary start: offline again, a reload is met from the cache.
    both = {site.start_url, site.origin + "marker.js"}
    poll_until(lambda: cached(home, both) == both, 15, "the page and its script in the disk cache")
    site.down()
    site.publish("second")
    mark = app.server.mark()
    reload(app)
    assert copy_of(app.server.wait(type="load", since=mark)) == (site.start_url, "first", "first")


@pytest.mark.parametrize("port", [9, 1])
def test_start_page_on_a_blocked_port_ends_in_the_fallback_page(launch, home, port):
    """The engine refuses these ports without a failure and shows a blank page instead."""
    app = launch(home, origin=f"http://127.0.0.1:{port}/")
    app.window()
    wait_fallback(app)


# How a script, a stylesheet and a fetch of the start page are served, by name: its Cache-Control (None: no
# such header), its validators, and whether an offline start has it. The engine's disk cache keeps what it
# could use again: a response with a validator (to ask the server about later) or with a lifetime above zero.
SERVED = {
    "no-cache": ("no-cache", "none", False),
    "max-age=0": ("max-age=0", "none", False),
    "no headers": (None, "none", False),
    "no-cache, ETag": ("no-cache", "etag", True),
    "no-cache, Last-Modified": ("no-cache", "last-modified", True),
    "max-age=0, ETag": ("max-age=0", "etag", True),
    "max-age=600": ("max-age=600", "none", True),
    "no-store, ETag": ("no-store", "etag", False),
}


def _served_page(site, reports_to):
    """A start page with a script, a stylesheet and a fetch of each way of SERVED; its load report says which
    of them it got. Returns the addresses of those that an offline start has, relative to the origin."""
    loads = []
    for n, (name, (cache, validators, _)) in enumerate(SERVED.items()):
        query = urllib.parse.urlencode({"cache-control": cache or "", "validators": validators})
        site.write(f"s{n}.js", f"window.ran = (window.ran || []).concat([{json.dumps(name)}]);\n")
        site.write(f"c{n}.css", f"html {{ --c{n}: 1; }}\n")
        site.write(f"f{n}.json", json.dumps(name))
        loads.append((n, name, query))
    head = "".join(f'<script src="s{n}.js?{q}"></script><link rel="stylesheet" href="c{n}.css?{q}">\n'
                   for n, _, q in loads)
    fetches = ", ".join(f'fetch("f{n}.json?{q}").then(r => r.json()).catch(() => null)' for n, _, q in loads)
    styled = ", ".join(f'[{json.dumps(name)}, getComputedStyle(document.documentElement)'
                       f'.getPropertyValue("--c{n}")]' for n, name, _ in loads)
    site.write("app.html", '<!doctype html><meta charset="utf-8"><title>offline start</title>\n' + head +
               "<script>\n"
               f"Promise.all([{fetches}]).then(fetched => fetch({json.dumps(reports_to)}, "
               "{method: 'POST', body: JSON.stringify({type: 'load', href: location.href, page: 'served', "
               "script: null, scripts: window.ran || [], "
               f"styles: [{styled}].filter(([, v]) => v.trim() === '1').map(([n]) => n), "
               "fetched: fetched.filter(Boolean)})}));\n"
               "</script>\n")
    return [f"{kind}{n}.{ext}?{q}" for n, name, q in loads if SERVED[name][2]
            for kind, ext in (("s", "js"), ("c", "css"), ("f", "json"))]


def test_offline_start_has_what_the_engine_kept_by_its_headers(launch, home, server, site):
    kept = _served_page(site, server.origin + "report")
    site.up()
    app = launch(home, origin=site.origin)
    online = app.wait_load()
    assert (online["scripts"], online["styles"], online["fetched"]) == (list(SERVED),) * 3
    expected = {site.origin + path for path in kept} | {site.start_url}
    poll_until(lambda: cached(home, expected) == expected, 15, "what can be kept in the disk cache")
    app.stop()

    site.down()
    offline = launch(home, origin=site.origin).wait_load()
    has = [name for name, (_, _, kept) in SERVED.items() if kept]
    got = (offline["href"], offline["scripts"], offline["styles"], offline["fetched"])
    assert got == (site.start_url, has, has, has)

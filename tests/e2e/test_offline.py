"""Starting without a network, and coming back: the cached start page, the fallback page, a crashed page."""

import glob
import json
import os
import signal
import socket
import subprocess

import pytest

from harness import DemoServer, NavPage, descendants, grab, managed_windows, poll_until, start_on_nav_page


class Site:
    """The start page on a demo server of its own, which a test takes off the network and brings back.

    Its page reports to the shared server, which stays up. The page and its script each carry the
    marker of the last publish(), so a report tells which copy ran.
    """

    def __init__(self, desktop, reports_to, name):
        self.desktop = desktop
        self.name = name
        self.folder = os.path.join(desktop.root, name)
        os.makedirs(self.folder)
        self.report_url = reports_to.origin + "report"
        self.server = None
        self.port = 0

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}/e2e/"

    @property
    def start_url(self):
        return self.origin + "app"

    def publish(self, marker):
        with open(os.path.join(self.folder, "app.html"), "w") as f:
            f.write('<!doctype html><meta charset="utf-8"><title>offline start</title>\n'
                    '<script src="marker.js"></script>\n'
                    "<script>\n"
                    f"fetch({json.dumps(self.report_url)}, {{method: 'POST', body: JSON.stringify("
                    f"{{type: 'load', href: location.href, page: {json.dumps(marker)}, "
                    "script: window.scriptMarker ?? null})});\n"
                    "</script>\n")
        with open(os.path.join(self.folder, "marker.js"), "w") as f:
            f.write(f"window.scriptMarker = {json.dumps(marker)};\n")

    def up(self):
        # The same port as before, so the start URL is the one the app knows.
        self.server = DemoServer(self.desktop, www=self.folder, mounts={"/e2e": self.folder}, port=self.port,
                                 name=self.name)
        self.port = self.server.port

    def down(self):
        self.server.stop()
        self.server = None
        with pytest.raises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.port), timeout=5).close()


@pytest.fixture
def site(desktop, server, request):
    s = Site(desktop, server, f"site-{request.node.name}"[:40])
    yield s
    if s.server:
        s.server.stop()


def copy_of(report):
    return report["href"], report["page"], report["script"]


def cached(env, urls):
    """Those of `urls` the engine's disk cache of this HOME holds (its records begin with their URL)."""
    found = set()
    for record in glob.glob(os.path.join(env["XDG_CACHE_HOME"], "velmora", "WebKitCache", "*", "Records", "*",
                                         "Resource", "*")):
        with open(record, "rb") as f:
            head = f.read(4096)
        found.update(url for url in urls if url.encode() in head)
    return found


def reload(app):
    app.focus()
    app.launcher.desktop.run(["xdotool", "key", "ctrl+shift+r"], env=app.env)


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


# The fallback page: dark heading over two grey lines, centred on the window's background.
BACKGROUND = (0xEE, 0xF0, 0xF3)
INK = 200  # grey level below which a pixel is text


def text_lines(app):
    """(top, bottom, left, right, darkest grey) of each line of text on the content, below the window buttons."""
    ox, oy = app.content_origin()
    width, height = app.content_geometry()
    skip = 60
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height - skip}+{ox}+{oy + skip}",
                          "-colorspace", "gray", "-depth", "8", "gray:-"],
                         env=app.env, capture_output=True, timeout=20).stdout
    assert len(raw) == width * (height - skip), f"screenshot gave {len(raw)} bytes"
    ink = bytes(1 if v < INK else 0 for v in range(256))
    lines = []
    for y in range(skip, height):
        row = raw[(y - skip) * width:(y - skip + 1) * width]
        marks = row.translate(ink)
        if 1 not in marks:
            continue
        left, right, darkest = marks.index(1), marks.rindex(1), min(row)
        if lines and lines[-1][1] == y - 1:  # the line above goes on
            top, _, was_left, was_right, was_darkest = lines[-1]
            lines[-1] = (top, y, min(was_left, left), max(was_right, right), min(was_darkest, darkest))
        else:
            lines.append((y, y, left, right, darkest))
    return lines


def looks_like_fallback(app):
    """(whether the content shows the fallback page, the text lines seen)."""
    width, height = app.content_geometry()
    lines = text_lines(app)
    if len(lines) != 3:
        return False, lines
    (h_top, _, _, _, h_dark), *rest = lines
    centred = all(abs(left - (width - 1 - right)) <= 4 for _, _, left, right, _ in lines)
    # #18181b over #52525b
    heading = h_dark < 60 and all(60 <= dark < 130 for *_, dark in rest)
    middle = abs(h_top - (height - 1 - lines[-1][1])) <= 16
    ox, oy = app.content_origin()
    corner = grab(app.env, ox + width - 20, oy + height - 20, 1, 1)[0][0]
    plain = max(abs(a - b) for a, b in zip(corner, BACKGROUND)) <= 3
    return centred and heading and middle and plain, lines


def test_without_cache_the_fallback_page_shows_until_reload_finds_the_network(launch, home, server, site):
    site.publish("first")
    site.up()
    site.down()  # a port that refuses, known to the app only as its origin
    app = launch(home, origin=site.origin)
    app.window()
    seen = []

    def fallback():
        ok, lines = looks_like_fallback(app)
        seen[:] = [lines]
        return ok
    try:
        poll_until(fallback, 20, "the fallback page", interval=0.3)
    except AssertionError as e:
        raise AssertionError(f"{e}; text lines (top, bottom, left, right, darkest) last seen: {seen}") from None

    site.up()
    reload(app)
    assert copy_of(app.wait_load()) == (site.start_url, "first", "first")


def test_killed_web_process_brings_the_start_page_back(nav_launch, home, nav_server):
    page = start_on_nav_page(nav_launch, home, nav_server)
    mark = nav_server.mark()
    page.click("own")
    other = nav_server.wait(type="load", page="nav other", since=mark)
    # The kernel keeps 15 characters of a command's name.
    web = [pid for pid, name in descendants(page.app.proc.pid) if name.startswith("WebKitWebProces")]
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
